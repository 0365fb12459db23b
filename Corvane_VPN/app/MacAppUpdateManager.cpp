/*
 * Looks up the newest release in a web feed and keeps the one worth offering, if there is one, in
 * availableRelease_. Construction already reads the cached release from the preferences, so an
 * offer can exist before a request is made. A check reloads that cache, stops if the last
 * successful check is less than a day old, and otherwise fetches, parses, filters and stores the
 * answer. Feed and cache go through the same two tests: qualifies decides whether a release is
 * kept at all, shouldPresent whether it is offered now.
 */
#include "app/MacAppUpdateManager.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "support/Clock.h"
#include "support/EmissionOrDestruction.h"
#include "support/Preferences.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

constexpr auto kFeedTimeout = 8s;
// One day: after a successful check at second 100000, the next request may go out from second
// 186400.
constexpr double kCheckIntervalSeconds = 86400;
// Three days, counted from the moment of dismissal.
constexpr double kDismissalWindowSeconds = 259200;

QString key(const char* name) { return QString::fromLatin1(name); }

QUrl withPath(const QUrl& origin, const QString& path) {
  QUrl url = origin;
  url.setPath(path);
  return url;
}

}  // namespace

MacAppUpdateManager::MacAppUpdateManager(QNetworkAccessManager& network, Preferences& preferences,
                                         const Clock& clock, QUrl webOrigin, QString currentVersion,
                                         QObject* parent)
    : QObject(parent),
      network_(network),
      preferences_(preferences),
      clock_(clock),
      webOrigin_(std::move(webOrigin)),
      currentVersion_(std::move(currentVersion)),
      requestTimeout_(kFeedTimeout) {
  // Needs the members above to be set, since the tests read the version, the clock and the
  // preferences. A change announced here reaches no listener yet, so a user of this object has to
  // read the initial state itself.
  loadCachedRelease();
}

QUrl MacAppUpdateManager::appUpdateFeedURL() const {
  return withPath(webOrigin_, QStringLiteral("/macos/latest.json"));
}

QUrl MacAppUpdateManager::appDownloadPageURL() const {
  return withPath(webOrigin_, QStringLiteral("/macos-download"));
}

QString MacAppUpdateManager::availableVersionName() const {
  return availableRelease_ ? availableRelease_->versionName : QString();
}

bool MacAppUpdateManager::qualifies(const MacAppUpdateRelease& release) const {
  return isNewerVersion(release.versionName, currentVersion_) && release.downloadURL();
}

// Returns none when no date was stored, which callers take as no waiting period. Although const,
// it may write: with 5000 stored and a clock at 4000, it stores 4000 and returns 0, and at 4600 it
// returns 600.
std::optional<double> MacAppUpdateManager::secondsSince(const char* name) const {
  const auto stored = preferences_.doubleValue(key(name));
  if (!stored) return std::nullopt;
  const double now = clock_.nowSeconds();
  if (*stored > now) {
    // A clock that was once set ahead must not block checks until that date: the date is taken
    // as now, and the waiting period runs from here.
    preferences_.setDouble(key(name), now);
    return 0.0;
  }
  return now - *stored;
}

bool MacAppUpdateManager::shouldPresent(const MacAppUpdateRelease& release) const {
  const auto dismissedVersion = preferences_.stringValue(key(kLastDismissedVersionKey));
  const auto sinceDismissal = secondsSince(kLastDismissedAtKey);
  // The dismissal hides one version only: after dismissing 2.1, a release 2.2 is offered at once,
  // and 2.1 itself again once the full window has passed.
  const bool hidden = dismissedVersion && *dismissedVersion == release.versionName &&
                      sinceDismissal && *sinceDismissal < kDismissalWindowSeconds;
  return !hidden;
}

void MacAppUpdateManager::setAvailableRelease(std::optional<MacAppUpdateRelease> release) {
  if (availableRelease_ == release) return;
  availableRelease_ = std::move(release);
  emit availableReleaseChanged();
}

// An unreadable or no longer newer entry is removed, for example after the user has installed that
// version. A dismissed one stays stored, so it can be offered again when its window ends.
void MacAppUpdateManager::loadCachedRelease() {
  const auto data = preferences_.bytesValue(key(kCachedReleaseKey));
  if (!data) {
    preferences_.remove(key(kCachedReleaseKey));
    return;
  }
  std::optional<MacAppUpdateRelease> release;
  try {
    release = MacAppUpdateRelease::fromJson(*data);
  } catch (const std::exception&) {
    preferences_.remove(key(kCachedReleaseKey));
    return;
  }
  if (!qualifies(*release)) {
    preferences_.remove(key(kCachedReleaseKey));
    return;
  }
  setAvailableRelease(shouldPresent(*release) ? release : std::nullopt);
}

QCoro::Task<std::optional<QByteArray>> MacAppUpdateManager::fetchFeed() {
  QNetworkRequest request(appUpdateFeedURL());
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setRawHeader("Accept", "application/json");
  // The count is in milliseconds, 8000 by default. Qt applies it to a stretch without any
  // transferred bytes, not to the whole download.
  request.setTransferTimeout(static_cast<int>(requestTimeout_.count()));
  QNetworkReply* reply = network_.get(request);

  // Read with a running count so that a hostile host cannot make us buffer without limit.
  QByteArray body;
  bool tooLarge = false;
  connect(reply, &QIODevice::readyRead, reply, [reply, &body, &tooLarge] {
    body += reply->readAll();
    if (body.size() > kMaximumFeedBytes) {
      // Set before the abort, because abort() emits finished and the waiting code below then reads
      // this flag.
      tooLarge = true;
      reply->abort();
    }
  });
  // Also resumes when the reply is deleted with its network manager (at quit, while the feed still
  // has not answered), so that the check does not stay suspended.
  const bool replyLives = co_await EmissionOrDestruction(reply, &QNetworkReply::finished);
  // The reply is gone here and must not be touched. The manager may be gone too, so nothing after
  // the wait uses a member.
  if (!replyLives) co_return std::nullopt;
  // Picks up bytes not yet read, which is why the size is tested once more below.
  if (!tooLarge) body += reply->readAll();
  // Without an HTTP answer the attribute is empty and reads as 0, which the range test rejects.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const bool failed = reply->error() != QNetworkReply::NoError;
  reply->deleteLater();
  if (tooLarge || failed || status < 200 || status > 299 || body.size() > kMaximumFeedBytes) {
    co_return std::nullopt;
  }
  co_return body;
}

QCoro::Task<void> MacAppUpdateManager::checkForUpdates() {
  if (didCheckThisLaunch_) co_return;
  // Set before the first suspension, so a second call made while the feed is loading returns at
  // once.
  didCheckThisLaunch_ = true;
  loadCachedRelease();

  const auto sinceCheck = secondsSince(kLastSuccessfulCheckKey);
  if (sinceCheck && *sinceCheck < kCheckIntervalSeconds) co_return;

  // The object can be destroyed during the wait, so members may be used again only after this
  // pointer has been tested.
  QPointer<MacAppUpdateManager> self(this);
  const std::optional<QByteArray> body = co_await fetchFeed();
  if (!self || !body) co_return;

  MacAppUpdateRelease release;
  try {
    release = MacAppUpdateRelease::fromJson(*body);
  } catch (const std::exception&) {
    co_return;
  }
  // Reached only with a parsed feed. A failed request or malformed body leaves the old date, so
  // the next launch may try again.
  preferences_.setDouble(key(kLastSuccessfulCheckKey), clock_.nowSeconds());
  if (!qualifies(release)) {
    preferences_.remove(key(kCachedReleaseKey));
    setAvailableRelease(std::nullopt);
    co_return;
  }
  preferences_.setBytes(key(kCachedReleaseKey), release.toJson());
  setAvailableRelease(shouldPresent(release) ? std::optional(release) : std::nullopt);
}

// The argument may refer to availableRelease_ itself, so it must be read before the last line
// clears that.
void MacAppUpdateManager::dismiss(const MacAppUpdateRelease& release) {
  preferences_.setString(key(kLastDismissedVersionKey), release.versionName);
  preferences_.setDouble(key(kLastDismissedAtKey), clock_.nowSeconds());
  if (availableRelease_ == release) setAvailableRelease(std::nullopt);
}

}  // namespace corvane
