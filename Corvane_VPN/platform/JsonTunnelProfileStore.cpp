/*
 * Keeps VPN profiles in one JSON file and hands out one tunnel session per profile identifier. The
 * coroutine operations run their file work as jobs on files_ and await the result; each change
 * reads the whole list, edits it and replaces the file. Sessions reach back into the store through
 * a callback that looks up the stored profile, after waiting for queued jobs. Damaged content is
 * moved aside and read as an empty store, while a file that cannot be opened is reported as an
 * error.
 */
#include "platform/JsonTunnelProfileStore.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>

#include "platform/ProviderFrame.h"
#include "platform/SocketTunnelSession.h"
#include "platform/TunnelProviderLauncher.h"
#include "support/AtomicFile.h"
#include "support/CancellationError.h"
#include "support/DamagedFiles.h"

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcProfiles, "com.velmora.corvane.vpn-profiles")

constexpr int kFileFormatVersion = 1;

// Why a profiles file cannot be used; the file is set aside.
class DamagedFile final : public std::exception {
 public:
  const char* what() const noexcept override { return "damaged"; }
};

TunnelConfigurationError readWriteFailed(const QString& what) {
  return TunnelConfigurationError(TunnelConfigurationError::Code::readWriteFailed, what);
}

// Shared by reload() and remove() for an identifier that matches no stored profile.
TunnelConfigurationError notStored() {
  return TunnelConfigurationError(TunnelConfigurationError::Code::stale,
                                  QStringLiteral("The VPN configuration is not stored."));
}

}  // namespace

JsonTunnelProfileStore::JsonTunnelProfileStore(
    QString profilesFile, QString providerRuntimeDirectory,
    std::shared_ptr<TunnelProviderLauncher> providerLauncher, QObject* parent)
    : TunnelProfileStore(parent),
      profilesFile_(std::move(profilesFile)),
      providerRuntimeDirectory_(std::move(providerRuntimeDirectory)),
      providerLauncher_(std::move(providerLauncher)) {}

JsonTunnelProfileStore::~JsonTunnelProfileStore() = default;

QCoro::Task<QList<TunnelProfile>> JsonTunnelProfileStore::loadAll() {
  throwIfScripted(Operation::loadAll);
  // The job gets a copy of the path and calls a static reader, so it needs nothing from the store
  // object while it runs.
  QFuture<QList<TunnelProfile>> reading =
      files_.run([file = profilesFile_] { return readProfiles(file); });
  // The store may be destroyed while the read is awaited; the guard is checked before sessions_ is
  // touched.
  QPointer<JsonTunnelProfileStore> self(this);
  const QList<TunnelProfile> profiles = co_await reading;
  if (!self) throw CancellationError();
  // Like a system's VPN configurations, loaded profiles tell the status of a tunnel the provider
  // already runs for them: each session has heard from the provider (or found none) first.
  QList<QFuture<void>> attaching;
  // The first loop creates the sessions and collects their futures before the second one awaits
  // them, so the waits overlap instead of adding up.
  for (const TunnelProfile& profile : profiles) {
    session(profile.identifier);
    attaching.append(sessions_.at(profile.identifier)->attached());
  }
  for (QFuture<void>& attached : attaching) co_await attached;
  co_return profiles;
}

QCoro::Task<TunnelProfile> JsonTunnelProfileStore::save(TunnelProfile profile) {
  throwIfScripted(Operation::save);
  // An empty identifier marks a new profile. It is assigned before the job starts, so the profile
  // returned to the caller carries the identifier that was written.
  if (profile.identifier.isEmpty()) {
    profile.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
  }
  // Reading, changing and writing stay in one job. Split over several, another queued change could
  // come between them and be lost when the older list is written back.
  QFuture<TunnelProfile> saving = files_.run([file = profilesFile_, profile] {
    QList<TunnelProfile> profiles = readProfiles(file);
    auto existing = std::find_if(profiles.begin(), profiles.end(), [&](const TunnelProfile& p) {
      return p.identifier == profile.identifier;
    });
    if (existing != profiles.end()) {
      *existing = profile;
    } else {
      // An identifier not yet in the file is added at the end; a known one is replaced in place,
      // so the stored order holds.
      profiles.append(profile);
    }
    writeProfiles(file, profiles);
    return profile;
  });
  co_return co_await saving;
}

QCoro::Task<TunnelProfile> JsonTunnelProfileStore::reload(QString identifier) {
  throwIfScripted(Operation::reload);
  QFuture<TunnelProfile> reading = files_.run([file = profilesFile_, identifier] {
    for (TunnelProfile& profile : readProfiles(file)) {
      if (profile.identifier == identifier) return profile;
    }
    throw notStored();
  });
  co_return co_await reading;
}

QCoro::Task<void> JsonTunnelProfileStore::remove(QString identifier) {
  throwIfScripted(Operation::remove);
  QFuture<void> removing = files_.run([file = profilesFile_, identifier] {
    QList<TunnelProfile> profiles = readProfiles(file);
    const qsizetype removed = profiles.removeIf(
        [&](const TunnelProfile& profile) { return profile.identifier == identifier; });
    // Thrown before the write, so a failed removal leaves the file as it was.
    if (removed == 0) throw notStored();
    writeProfiles(file, profiles);
  });
  co_await removing;
}

// Creates the session on first request and returns the same one afterwards. The store owns it, so
// the pointer must not be deleted by the caller or used after the store is gone.
TunnelSession* JsonTunnelProfileStore::session(const QString& identifier) {
  auto& slot = sessions_[identifier];
  if (!slot) {
    SocketTunnelSession::Settings settings;
    settings.runtimeDirectory = providerRuntimeDirectory_;
    settings.launcher = providerLauncher_.get();
    // The session asks for the profile when it needs it instead of keeping a copy from now, so it
    // sees later saves. The callback holds a plain pointer to this store and must not be called
    // after it is destroyed.
    settings.profile = [this, identifier]() -> std::optional<TunnelProfile> {
      return storedProfile(identifier);
    };
    slot = std::make_unique<SocketTunnelSession>(std::move(settings));
  }
  return slot.get();
}

// Scripts one failure: the error waits here until the next call of that operation throws it.
void JsonTunnelProfileStore::failNext(Operation operation, TunnelConfigurationError error) {
  failures_.insert(operation, std::move(error));
}

QList<TunnelProfile> JsonTunnelProfileStore::readProfiles(const QString& profilesFile) {
  QFile file(profilesFile);
  // A missing file is the normal state before the first save and means no profiles.
  if (!file.exists()) return {};
  // A file that cannot be opened is not treated as damaged: it stays in place and the caller gets
  // an error, since its content may be fine.
  if (!file.open(QIODevice::ReadOnly)) {
    throw readWriteFailed(QStringLiteral("The VPN configurations cannot be read."));
  }
  const QByteArray bytes = file.readAll();
  file.close();
  try {
    return decodeProfiles(bytes);
  } catch (const DamagedFile&) {
  }
  // The app replaces the file atomically, so damage comes from outside. Kept as it is under
  // another name for a look later, so that the next connect starts from an empty store instead
  // of failing for good.
  const std::optional<QString> asideName = DamagedFiles::setAside(profilesFile);
  // If the damaged file cannot be moved, an empty list would let the next save overwrite it, so
  // this case fails instead.
  if (!asideName) {
    qCWarning(lcProfiles) << "damaged VPN profiles file" << profilesFile
                          << "could not be set aside";
    throw readWriteFailed(QStringLiteral("The stored VPN configurations are damaged."));
  }
  qCWarning(lcProfiles) << "damaged VPN profiles file set aside as" << *asideName
                        << "; starting with no profiles";
  return {};
}

// Accepts the content whole or not at all. If one bad entry were skipped, the next save would
// write the list back without it and lose that profile for good.
QList<TunnelProfile> JsonTunnelProfileStore::decodeProfiles(const QByteArray& bytes) {
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  const QJsonValue profilesValue = document.object().value("profiles");
  // Malformed JSON gives a null document, whose object() is empty, so this one check covers both a
  // syntax error and a wrong shape.
  if (!document.isObject() || !profilesValue.isArray()) throw DamagedFile();
  QList<TunnelProfile> profiles;
  for (const QJsonValue& value : profilesValue.toArray()) {
    try {
      if (!value.isObject()) throw ProviderFrameError("profile is not an object");
      TunnelProfile profile = ProviderFrame::profileFromJson(value.toObject());
      // Lookups, replacement and sessions all go by the identifier, so an entry without one could
      // not be addressed.
      if (profile.identifier.isEmpty()) throw ProviderFrameError("profile has no identifier");
      profiles.append(std::move(profile));
    } catch (const ProviderFrameError&) {
      throw DamagedFile();
    }
  }
  return profiles;
}

void JsonTunnelProfileStore::writeProfiles(const QString& profilesFile,
                                           const QList<TunnelProfile>& profiles) {
  const QFileInfo info(profilesFile);
  QDir directory = info.absoluteDir();
  if (!directory.exists()) {
    // mkpath(".") creates the directory itself together with its missing parents.
    if (!directory.mkpath(QStringLiteral("."))) {
      throw readWriteFailed(QStringLiteral("The VPN configurations cannot be written."));
    }
    // Only a directory created here is narrowed to its owner; an existing one keeps its
    // permissions.
    QFile::setPermissions(directory.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QJsonArray array;
  for (const TunnelProfile& profile : profiles) array.append(ProviderFrame::profileToJson(profile));
  const QByteArray json =
      QJsonDocument(QJsonObject{{"version", kFileFormatVersion}, {"profiles", array}}).toJson();

  QString why;
  // The file is readable and writable by its owner only. The reason for a failure goes to the log,
  // while the caller gets a general message.
  if (!AtomicFile::replace(profilesFile, json, QFileDevice::ReadOwner | QFileDevice::WriteOwner,
                           &why)) {
    qCWarning(lcProfiles) << "VPN profiles file" << profilesFile << "not replaced:" << why;
    throw readWriteFailed(QStringLiteral("The VPN configurations cannot be written."));
  }
}

void JsonTunnelProfileStore::throwIfScripted(Operation operation) {
  auto found = failures_.find(operation);
  if (found == failures_.end()) return;
  // Copied out and erased before the throw, so the failure strikes once and the next call runs
  // normally.
  TunnelConfigurationError error = found.value();
  failures_.erase(found);
  throw error;
}

// Reads on the calling thread and blocks it until the queued jobs are done. An unreadable store
// gives the same answer as an unknown identifier: no profile.
std::optional<TunnelProfile> JsonTunnelProfileStore::storedProfile(const QString& identifier) {
  // Synchronous for its caller, yet it must see the writes still queued; waiting for them is rare,
  // as the sessions ask once the operations before a start have completed.
  files_.waitUntilIdle();
  try {
    for (TunnelProfile& profile : readProfiles(profilesFile_)) {
      if (profile.identifier == identifier) return profile;
    }
  } catch (const TunnelConfigurationError&) {
  }
  return std::nullopt;
}

}  // namespace corvane
