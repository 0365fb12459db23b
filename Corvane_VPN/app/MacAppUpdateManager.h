#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <optional>

#include "app/MacAppUpdateRelease.h"

class QNetworkAccessManager;

namespace corvane {

class Clock;
class Preferences;

// Finds out whether a newer release exists by reading the update feed at most once per launch
// and once a day, and publishes the release to offer. Nothing is downloaded or installed here.
class MacAppUpdateManager final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasAvailableRelease READ hasAvailableRelease NOTIFY availableReleaseChanged)
  Q_PROPERTY(QString availableVersionName READ availableVersionName NOTIFY availableReleaseChanged)
 public:
  // `webOrigin` is the maker's web host; `currentVersion` the running version ("0" when unknown).
  MacAppUpdateManager(QNetworkAccessManager& network, Preferences& preferences, const Clock& clock,
                      QUrl webOrigin, QString currentVersion, QObject* parent = nullptr);
  Q_DISABLE_COPY_MOVE(MacAppUpdateManager)

  QCoro::Task<void> checkForUpdates();
  void dismiss(const MacAppUpdateRelease& release);
  bool shouldPresent(const MacAppUpdateRelease& release) const;

  const std::optional<MacAppUpdateRelease>& availableRelease() const { return availableRelease_; }
  bool hasAvailableRelease() const { return availableRelease_.has_value(); }
  QString availableVersionName() const;

  QUrl appUpdateFeedURL() const;
  QUrl appDownloadPageURL() const;

  static constexpr char kCachedReleaseKey[] = "CorvaneMac.appUpdate.cachedRelease.v1";
  static constexpr char kLastSuccessfulCheckKey[] = "CorvaneMac.appUpdate.lastSuccessfulCheck.v1";
  static constexpr char kLastDismissedVersionKey[] = "CorvaneMac.appUpdate.lastDismissedVersion.v1";
  static constexpr char kLastDismissedAtKey[] = "CorvaneMac.appUpdate.lastDismissedAt.v1";
  static constexpr qsizetype kMaximumFeedBytes = 16384;

  // Test seam: the feed request's timeout.
  void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }

 signals:
  void availableReleaseChanged();

 private:
  void loadCachedRelease();
  bool qualifies(const MacAppUpdateRelease& release) const;
  void setAvailableRelease(std::optional<MacAppUpdateRelease> release);
  // Seconds since a stored date; a date later than now is reset to now.
  std::optional<double> secondsSince(const char* key) const;
  QCoro::Task<std::optional<QByteArray>> fetchFeed();

  QNetworkAccessManager& network_;
  Preferences& preferences_;
  const Clock& clock_;
  QUrl webOrigin_;
  QString currentVersion_;
  std::optional<MacAppUpdateRelease> availableRelease_;
  bool didCheckThisLaunch_ = false;
  std::chrono::milliseconds requestTimeout_;
};

}  // namespace corvane
