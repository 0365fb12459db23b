#include "support/Preferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <utility>

#include "support/AtomicFile.h"
#include "support/DamagedFiles.h"

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcPreferences, "com.velmora.corvane.preferences")

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The last complete file, kept under this suffix while a save is checked. Found at start, it means
// a save was cut short, so it takes the file's name again.
constexpr auto kPreviousSuffix = ".previous";
// Another name of the file, under which QSettings reads it afresh.
constexpr auto kReadingSuffix = ".reading-";

// INI files keep every value as text; after a reload a typed value comes back as QString.
std::optional<QString> asText(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return value.toString();
  return std::nullopt;
}

// The file holds the device identifier and account details: readable by the user only. It exists
// (empty) before the first write, because every later write replaces it keeping its mode.
void restrictToOwner(const QString& filePath) {
  const QFileInfo info(filePath);
  if (!info.absoluteDir().exists()) {
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(), kOwnerOnly | QFileDevice::ExeOwner);
  }
  if (!info.exists()) {
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
  }
  QFile::setPermissions(filePath, kOwnerOnly);
}

// Gives `from` the name `to` in one step, replacing what had that name.
bool renameOver(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The file QSettings replaces when it saves to `filePath`: the target of a symbolic link.
QString savedFile(const QString& filePath) {
  const QString target = QFileInfo(filePath).canonicalFilePath();
  return target.isEmpty() ? filePath : target;
}

// Gives the content of `file` the second name `name` beside it: a hard link, or a copy where the
// file system has none. False when neither can be made.
bool nameAlso(const QString& file, const QString& name) {
  QFile::remove(name);
  if (::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0) {
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  QFile source(file);
  return source.open(QIODevice::ReadOnly) &&
         AtomicFile::replace(name, source.readAll(), kOwnerOnly);
}

// Hands QSettings' reading of `file`, as it is on disk now, and the file's bytes to `check`.
// QSettings remembers what it read of a file by name, and answers a later reading from that when
// size and time look unchanged; under a name of its own the file is parsed afresh. None when no
// such name could be made.
std::optional<bool> readAfresh(const QString& file,
                               const std::function<bool(QSettings&, const QByteArray&)>& check) {
  const QString reading =
      file + QLatin1String(kReadingSuffix) + QUuid::createUuid().toString(QUuid::Id128);
  if (!nameAlso(file, reading)) return std::nullopt;
  bool result = false;
  {
    QFile bytes(reading);
    if (bytes.open(QIODevice::ReadOnly)) {
      QSettings settings(reading, QSettings::IniFormat);
      result = check(settings, bytes.readAll());
    }
  }
  QFile::remove(reading);
  return result;
}

bool holdSameKeys(const QSettings& one, const QSettings& other) {
  QStringList oneKeys = one.allKeys();
  QStringList otherKeys = other.allKeys();
  std::sort(oneKeys.begin(), oneKeys.end());
  std::sort(otherKeys.begin(), otherKeys.end());
  return oneKeys == otherKeys;
}

// Whether the file QSettings just wrote is complete. A write that failed part-way leaves the file
// cut short. QSettings ends every line with a line end and escapes those inside values, and its
// last line holds a key; so a cut file either ends inside a line or lacks the key of its last line.
// (Values are not compared: some, such as texts with lone surrogates, do not read back unchanged.)
bool isComplete(const QSettings& written, const QByteArray& bytes, const QSettings& expected) {
  if (!holdSameKeys(written, expected)) return false;
  return bytes.isEmpty() ? expected.allKeys().isEmpty() : bytes.endsWith('\n');
}

// Text as QSettings writes it: UTF-8, and no control characters but tabs and line ends (it writes
// any other as an escape).
bool isIniText(const QByteArray& bytes) {
  const bool controls = std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
  });
  return !controls && bytes.isValidUtf8();
}

// Whether a line is none of what an INI file holds: blank, a comment, a section or "key=value".
// The last line counts only when it ends: a file cut short keeps the keys before the cut.
bool hasForeignLine(const QByteArray& bytes) {
  const QByteArrayView text(bytes);
  for (qsizetype start = 0, end; (end = text.indexOf('\n', start)) >= 0; start = end + 1) {
    const QByteArrayView line = text.sliced(start, end - start).trimmed();
    if (line.isEmpty() || line.startsWith(';')) continue;
    if (line.startsWith('[') ? !line.contains(']') : !line.contains('=')) return true;
  }
  return false;
}

// A file the app cannot have written: not INI text, a JSON document (QSettings reads one as junk
// keys, or as nothing), or lines QSettings cannot read. Empty and missing files are fresh ones.
bool isDamaged(const QString& filePath) {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  file.close();
  if (bytes.isEmpty()) return false;
  if (!isIniText(bytes)) return true;
  QJsonParseError json{};
  QJsonDocument::fromJson(bytes, &json);
  if (json.error == QJsonParseError::NoError) return true;
  if (!hasForeignLine(bytes)) return false;
  // QSettings still reads some lines of other shapes (a quoted value across lines).
  const auto formatError = [](QSettings& settings, const QByteArray&) {
    settings.allKeys();  // QSettings parses (and finds errors) on the first look at the keys
    return settings.status() == QSettings::FormatError;
  };
  if (const auto damaged = readAfresh(filePath, formatError)) return *damaged;
  QSettings settings(filePath, QSettings::IniFormat);
  return formatError(settings, bytes);
}

// Makes the file ready for QSettings: a save cut short is undone, a damaged file set aside, and
// the file made the user's alone.
QString prepared(const QString& filePath) {
  const QString file = savedFile(filePath);
  const QString previous = file + QLatin1String(kPreviousSuffix);
  if (QFileInfo::exists(previous) && renameOver(previous, file)) {
    qCWarning(lcPreferences) << "a save of" << filePath
                             << "was cut short; its last complete content is back";
  }
  if (isDamaged(filePath)) {
    if (const auto asideName = DamagedFiles::setAside(filePath)) {
      qCWarning(lcPreferences) << "damaged preferences file set aside as" << *asideName
                               << "; starting with no preferences";
    } else {
      qCWarning(lcPreferences) << "damaged preferences file" << filePath
                               << "could not be set aside";
    }
  }
  restrictToOwner(filePath);
  return filePath;
}

// Which file a name stands for: a replaced file is another one even when it has the same content.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// QSettings writes on its own once control returns to the event loop, and unchecked: its requests
// are swallowed here, and the preferences' own checked saves are scheduled here instead and
// followed while they run.
class Saver final : public QObject {
 public:
  Saver(std::function<void()> save, std::function<void(bool)> ended)
      : save_(std::move(save)), ended_(std::move(ended)) {}

  void schedule() {
    QTimer::singleShot(0, this, [this] { save_(); });
  }

  // Follows a save in flight; its outcome (whether the file holds every change) goes to `ended`.
  void follow(QFuture<bool> saving) {
    inFlight_ = std::make_unique<QFutureWatcher<bool>>();
    QObject::connect(inFlight_.get(), &QFutureWatcherBase::finished, this, [this] {
      const bool complete = inFlight_->future().result();
      inFlight_.release()->deleteLater();
      ended_(complete);
    });
    inFlight_->setFuture(std::move(saving));
  }

  bool saving() const { return inFlight_ != nullptr; }

  // Blocks until the save in flight has run; its outcome, which is then not sent to `ended`.
  bool wait() {
    const bool complete = inFlight_->future().result();
    inFlight_.reset();
    return complete;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::UpdateRequest;
  }

 private:
  std::function<void()> save_;
  std::function<void(bool)> ended_;
  std::unique_ptr<QFutureWatcher<bool>> inFlight_;
};

Saver& saverOf(const std::unique_ptr<QObject>& saver) { return *static_cast<Saver*>(saver.get()); }

}  // namespace

Preferences::Preferences(const QString& filePath)
    : filePath_(filePath), settings_(prepared(filePath), QSettings::IniFormat) {
  auto saver = std::make_unique<Saver>([this] { startSave(); },
                                       [this](bool complete) { saveEnded(complete); });
  settings_.installEventFilter(saver.get());
  saver_ = std::move(saver);
}

Preferences::~Preferences() {
  awaitSaveInFlight();
  if (!unsaved_.isEmpty()) save();
}

QVariant Preferences::raw(const QString& key) const {
  if (const auto change = deferredChange(key)) return change->value_or(QVariant());
  if (savingView_) return savingView_->value(key);
  return settings_.value(key);
}

std::optional<std::optional<QVariant>> Preferences::deferredChange(const QString& key) const {
  if (deferred_.isEmpty()) return std::nullopt;
  const auto own = deferred_.constFind(key);
  if (own != deferred_.cend()) return *own;
  for (qsizetype slash = key.indexOf(u'/'); slash >= 0; slash = key.indexOf(u'/', slash + 1)) {
    const auto above = deferred_.constFind(key.left(slash));
    if (above != deferred_.cend() && !above->has_value()) return std::optional<QVariant>();
  }
  return std::nullopt;
}

bool Preferences::contains(const QString& key) const {
  if (const auto change = deferredChange(key)) return change->has_value();
  if (savingView_) return savingView_->contains(key);
  return settings_.contains(key);
}
std::optional<bool> Preferences::boolValue(const QString& key) const {
  const QVariant value = raw(key);
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (const auto text = asText(value)) {
    if (*text == QLatin1String("true")) return true;
    if (*text == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

std::optional<qint64> Preferences::int64Value(const QString& key) const {
  const QVariant value = raw(key);
  switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
      return value.toLongLong();
    default:
      break;
  }
  if (const auto text = asText(value)) {
    bool ok = false;
    const qint64 number = text->toLongLong(&ok);
    if (ok) return number;
  }
  return std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString& key) const {
  const QVariant value = raw(key);
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
      return value.toDouble();
    default:
      break;
  }
  if (const auto text = asText(value)) {
    bool ok = false;
    const double number = text->toDouble(&ok);
    if (ok && std::isfinite(number)) return number;
  }
  return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString& key) const {
  return asText(raw(key));
}

std::optional<QByteArray> Preferences::bytesValue(const QString& key) const {
  const QVariant value = raw(key);
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
  return std::nullopt;
}

void Preferences::setBool(const QString& key, bool value) { record(key, value); }

void Preferences::setInt64(const QString& key, qint64 value) {
  record(key, QVariant::fromValue<qlonglong>(value));
}

void Preferences::setDouble(const QString& key, double value) {
  // Shortest text that reads back as the same double.
  record(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void Preferences::setString(const QString& key, const QString& value) { record(key, value); }

void Preferences::setBytes(const QString& key, const QByteArray& value) { record(key, value); }

void Preferences::remove(const QString& key) { record(key, std::nullopt); }

bool Preferences::sync() {
  awaitSaveInFlight();
  return save();
}

QString Preferences::filePath() const { return filePath_; }

void Preferences::record(const QString& key, std::optional<QVariant> value) {
  if (saverOf(saver_).saving()) {
    // QSettings' keys must stay as the save in flight wrote them until it has checked the file.
    if (!value) {
      const QString below = key + u'/';
      deferred_.removeIf([&](const auto& change) { return change.key().startsWith(below); });
    }
    deferred_.insert(key, std::move(value));
    return;
  }
  apply(key, value);
  if (!saveScheduled_) {
    saveScheduled_ = true;
    saverOf(saver_).schedule();
  }
}

void Preferences::apply(const QString& key, const std::optional<QVariant>& value) {
  if (value) {
    settings_.setValue(key, *value);
  } else {
    // QSettings removes the keys below this one too; their own changes are void.
    settings_.remove(key);
    const QString below = key + u'/';
    unsaved_.removeIf([&](const auto& change) { return change.key().startsWith(below); });
  }
  unsaved_.insert(key, value);
}

void Preferences::startSave() {
  saveScheduled_ = false;
  // A save in flight schedules the next one when it ends.
  if (saverOf(saver_).saving() || unsaved_.isEmpty()) return;
  reapplyIfNeeded();
  const bool onlyRemovals = std::none_of(unsaved_.cbegin(), unsaved_.cend(),
                                         [](const auto& value) { return value.has_value(); });
  QMap<QString, QVariant> view;
  for (const QString& key : settings_.allKeys()) view.insert(key, settings_.value(key));
  savingView_ = std::move(view);
  saverOf(saver_).follow(
      files_.run([file = filePath_, onlyRemovals] { return writeChecked(file, onlyRemovals); }));
}

void Preferences::saveEnded(bool complete) {
  savingView_.reset();
  if (complete) {
    unsaved_.clear();
  } else {
    reapplyUnsaved_ = true;
  }
  if (deferred_.isEmpty()) return;
  const QMap<QString, std::optional<QVariant>> deferred = std::exchange(deferred_, {});
  for (auto change = deferred.cbegin(); change != deferred.cend(); ++change) {
    apply(change.key(), change.value());
  }
  if (!saveScheduled_) {
    saveScheduled_ = true;
    saverOf(saver_).schedule();
  }
}

void Preferences::awaitSaveInFlight() {
  if (saverOf(saver_).saving()) saveEnded(saverOf(saver_).wait());
}

void Preferences::reapplyIfNeeded() {
  if (!reapplyUnsaved_) return;
  for (auto change = unsaved_.cbegin(); change != unsaved_.cend(); ++change) {
    if (change.value()) {
      settings_.setValue(change.key(), *change.value());
    } else {
      settings_.remove(change.key());
    }
  }
  reapplyUnsaved_ = false;
}

bool Preferences::save() {
  saveScheduled_ = false;
  if (unsaved_.isEmpty()) {
    settings_.sync();
    return true;
  }
  reapplyIfNeeded();
  const bool onlyRemovals = std::none_of(unsaved_.cbegin(), unsaved_.cend(),
                                         [](const auto& value) { return value.has_value(); });
  const bool complete = writeChecked(filePath_, onlyRemovals);
  if (complete) {
    unsaved_.clear();
  } else {
    reapplyUnsaved_ = true;
  }
  return complete;
}

// QSettings replaces the file through QSaveFile, which in Qt 6.4 renames the new file into place
// even when writing its last bytes failed: on a full disk a cut file would replace a good one. So
// the old file keeps a second name while QSettings writes, the new one is read back, and a cut one
// gives way to the old one again. The QSettings made here shares its changes with every other one
// of the same file in this process (QSettings keeps one state per file).
bool Preferences::writeChecked(const QString& filePath, bool onlyRemovals) {
  const QString file = savedFile(filePath);
  const QString previous = file + QLatin1String(kPreviousSuffix);
  const std::optional<FileIdentity> before = identityOf(file);
  if (before && !nameAlso(file, previous)) {
    // Without a way back the file is not touched; the changes go with a later save.
    qCWarning(lcPreferences) << "preferences not saved: no second name for" << filePath;
    return false;
  }
  // QSettings writes the changes as it is made, and again (if any are left) at sync().
  QSettings settings(filePath, QSettings::IniFormat);
  settings.sync();
  const std::optional<FileIdentity> after = identityOf(file);
  const bool replaced = after && after != before;
  // QSettings writes after any set; removals of keys the file does not hold leave it nothing to
  // write. So an untouched file is a failure unless all changes are removals it already reflects.
  std::optional<bool> complete;
  if (replaced) {
    complete = readAfresh(file, [&settings](QSettings& written, const QByteArray& bytes) {
      return isComplete(written, bytes, settings);
    });
  } else if (after && onlyRemovals) {
    complete = readAfresh(file, [&settings](QSettings& onDisk, const QByteArray&) {
      return holdSameKeys(onDisk, settings);
    });
  }
  if (complete.value_or(false)) {
    QFile::remove(previous);
    return true;
  }
  if (!replaced) {
    QFile::remove(previous);
    qCWarning(lcPreferences) << "preferences could not be saved to" << filePath;
    return false;
  }
  const bool restored = before ? renameOver(previous, file) : QFile::remove(file);
  qCWarning(lcPreferences) << "preferences could not be saved to" << filePath
                           << (restored ? "; the file keeps its last complete content"
                                        : "; its last complete content is back at the next start");
  return false;
}

}  // namespace corvane
