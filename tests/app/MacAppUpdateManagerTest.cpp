/*
 * Tests the update check from the feed request to the offer shown to the user. A check asks the
 * feed at most once a day, decodes the answer, compares versions and then publishes and caches the
 * release or clears the offer. Dismissing hides one version for three days. The cached release and
 * both dates live in the preferences, so a new manager over the same file plays a new launch. Time
 * comes from a clock the tests move by hand, and answers come from a scripted backend.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/MacAppUpdateManager.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/Preferences.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

const QString kFeedPath = QStringLiteral("/macos/latest.json");

// By default a complete answer with an https download, so a test varies only the version, the URL
// or the one field it breaks.
QJsonObject feed(const QString& version, const QString& url = QStringLiteral("https://x/a.dmg")) {
  return QJsonObject{{"versionName", version}, {"buildNumber", 7}, {"minimumMacOS", "13.0"},
                     {"dmgUrl", url},          {"sha256", "abc"},  {"sizeBytes", 1024}};
}

// The same values as feed(), in decoded form, for seeding the cache and for dismissals.
MacAppUpdateRelease release(const QString& version) {
  return MacAppUpdateRelease{
      version, 7, QStringLiteral("13.0"), QStringLiteral("https://x/a.dmg"), QStringLiteral("abc"),
      1024};
}

TEST(UpdateVersionTest, Comparisons) {
  struct Row {
    const char* candidate;
    const char* current;
    bool newer;
  };
  // Parts are compared as numbers, so 1.10 is newer than 1.9, and missing parts count as zero, so
  // 1.2.0 equals 1.2. A version with an empty part, a letter, a space, a sign or a number too
  // large for 64 bits is never newer, and nothing is newer than an empty current version.
  const Row rows[] = {
      {"1.10", "1.9", true},  {"1.2.0", "1.2", false},    {"1.2.1", "1.2", true},
      {"v1.3", "1.0", false}, {"1.3-beta", "1.0", false}, {"1..2", "1.0", false},
      {".1", "0", false},     {"1.", "0", false},         {"", "0", false},
      {"1", "0", true},       {"1.0", "", false},         {"99999999999999999999", "1", false},
      {"2", "10", false},     {"1 .2", "1", false},       {"+1", "0", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isNewerVersion(QString::fromUtf8(row.candidate), QString::fromUtf8(row.current)),
              row.newer)
        << row.candidate << " vs " << row.current;
  }
}

TEST(UpdateVersionTest, DownloadUrlMustBeHttps) {
  struct Row {
    const char* url;
    bool accepted;
  };
  // The scheme is matched without regard to case, and an address without a scheme is refused like
  // one with the wrong scheme.
  const Row rows[] = {{"https://host/a.dmg", true}, {"HTTPS://host/a.dmg", true},
                      {"http://host/a.dmg", false}, {"host/a.dmg", false},
                      {"ftp://host/a.dmg", false},  {"", false}};
  for (const Row& row : rows) {
    MacAppUpdateRelease r = release(QStringLiteral("2.0"));
    r.dmgUrl = QString::fromUtf8(row.url);
    EXPECT_EQ(r.downloadURL().has_value(), row.accepted) << row.url;
  }
}

class UpdateManagerTest : public ::testing::Test {
 protected:
  // Listening starts before any manager is made, because makeManager() passes on the backend's
  // address.
  UpdateManagerTest() { backend_.listen(); }

  std::unique_ptr<MacAppUpdateManager> makeManager(const QString& currentVersion = "1.0") {
    auto manager = std::make_unique<MacAppUpdateManager>(network_, prefs_, clock_,
                                                         backend_.baseUrl(), currentVersion);
    // Keeps a request that gets no answer from holding up the test for long.
    manager->setRequestTimeout(2s);
    return manager;
  }
  void check(MacAppUpdateManager& manager) { test::runSync(manager.checkForUpdates()); }

  // Order matters: prefs_ opens a file inside dir_, so the directory must be created first, and it
  // is removed only after prefs_ is gone.
  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock_;
  QNetworkAccessManager network_;
  test::FakeBackend backend_;
};

TEST_F(UpdateManagerTest, NewerReleaseIsPublishedCachedAndRequestedOnce) {
  backend_.setReply(kFeedPath, test::ScriptedReply::json(200, feed("1.1")));
  auto manager = makeManager();
  check(*manager);
  check(*manager);
  ASSERT_TRUE(manager->availableRelease().has_value());
  EXPECT_EQ(manager->availableRelease()->versionName, QStringLiteral("1.1"));
  // Two checks by one manager, one request: the first success already holds back the second.
  const auto requests = backend_.requestsTo(kFeedPath);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].method, QByteArray("GET"));
  EXPECT_EQ(requests[0].header(QStringLiteral("accept")), QStringLiteral("application/json"));
  EXPECT_TRUE(prefs_.bytesValue(MacAppUpdateManager::kCachedReleaseKey).has_value());
  EXPECT_TRUE(prefs_.doubleValue(MacAppUpdateManager::kLastSuccessfulCheckKey).has_value());
  EXPECT_EQ(manager->appDownloadPageURL().path(), QStringLiteral("/macos-download"));
}

TEST_F(UpdateManagerTest, ANewLaunchWithinADaySendsNothingButOffersTheCachedRelease) {
  backend_.setReply(kFeedPath, test::ScriptedReply::json(200, feed("1.1")));
  check(*makeManager());
  clock_.advance(std::chrono::hours(23));
  auto next = makeManager();
  // Offered before this manager has checked anything, so it comes from the cache read when the
  // manager was made.
  EXPECT_TRUE(next->hasAvailableRelease());
  check(*next);
  EXPECT_EQ(backend_.requestsTo(kFeedPath).size(), 1);

  // 23 h + 1 h is exactly 86400 s after the success, and the limit itself counts as due. The
  // skipped check must not have moved the stored date, or this one would come only 1 h after it.
  clock_.advance(std::chrono::hours(1));
  check(*makeManager());
  EXPECT_EQ(backend_.requestsTo(kFeedPath).size(), 2) << "86400 s after the last success";
}

TEST_F(UpdateManagerTest, AStoredCheckDateInTheFutureCountsAsNow) {
  // 30 days ahead, which taken literally would stop checks for 31 days.
  prefs_.setDouble(MacAppUpdateManager::kLastSuccessfulCheckKey, clock_.nowSeconds() + 30 * 86400);
  backend_.setReply(kFeedPath, test::ScriptedReply::json(200, feed("1.1")));
  check(*makeManager());
  EXPECT_EQ(backend_.requestsTo(kFeedPath).size(), 0);
  // The stored date would still lie 29 days ahead here. Treating it as now on every read would
  // give an age of zero each time, so the first check has to write the corrected date back for
  // this one to become due.
  clock_.advance(std::chrono::hours(24));
  check(*makeManager());
  EXPECT_EQ(backend_.requestsTo(kFeedPath).size(), 1);
}

TEST_F(UpdateManagerTest, FeedAnswersThatDoNotCount) {
  struct Row {
    const char* name;
    test::ScriptedReply reply;
    bool recordsSuccess;
  };
  QJsonObject missingKey = feed("1.1");
  missingKey.remove(QStringLiteral("sha256"));
  QJsonObject stringNumber = feed("1.1");
  stringNumber.insert(QStringLiteral("sizeBytes"), QStringLiteral("1024"));
  // recordsSuccess separates answers that were decoded but offer nothing from those that failed.
  // The server error carries a body that would qualify, so its status alone makes it a failure.
  const Row rows[] = {
      {"same version", test::ScriptedReply::json(200, feed("1.0")), true},
      {"1.0.0 against 1.0", test::ScriptedReply::json(200, feed("1.0.0")), true},
      {"beta suffix", test::ScriptedReply::json(200, feed("1.1-beta")), true},
      {"http download", test::ScriptedReply::json(200, feed("1.1", "http://x/a.dmg")), true},
      {"server error", test::ScriptedReply::json(500, feed("1.1")), false},
      {"missing key", test::ScriptedReply::json(200, missingKey), false},
      {"number as text", test::ScriptedReply::json(200, stringNumber), false},
      {"not json", test::ScriptedReply::raw(200, "<html>"), false},
      {"dropped", test::ScriptedReply::dropped(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Otherwise a success recorded by an earlier row would hold back this row's check, as the
    // clock stands still.
    prefs_.remove(MacAppUpdateManager::kLastSuccessfulCheckKey);
    // Seeded before the manager is made, since the cache is read then. Each row thus starts with
    // an offer it can lose or keep.
    prefs_.setBytes(MacAppUpdateManager::kCachedReleaseKey, release("1.1").toJson());
    backend_.queueReply(kFeedPath, row.reply);
    auto manager = makeManager();
    ASSERT_TRUE(manager->hasAvailableRelease());
    check(*manager);
    EXPECT_EQ(prefs_.doubleValue(MacAppUpdateManager::kLastSuccessfulCheckKey).has_value(),
              row.recordsSuccess);
    // A decoded answer that does not qualify clears the offer; a failed check changes nothing.
    EXPECT_EQ(manager->hasAvailableRelease(), !row.recordsSuccess);
    EXPECT_EQ(prefs_.bytesValue(MacAppUpdateManager::kCachedReleaseKey).has_value(),
              !row.recordsSuccess);
  }
}

TEST_F(UpdateManagerTest, BodySizeCap) {
  struct Row {
    qsizetype size;
    bool read;
  };
  // The limit is 16384 bytes inclusive: one byte more and the answer is not used, although the
  // JSON is valid.
  for (const Row row : {Row{16384, true}, Row{16385, false}, Row{400000, false}}) {
    SCOPED_TRACE(row.size);
    prefs_.remove(MacAppUpdateManager::kLastSuccessfulCheckKey);
    prefs_.remove(MacAppUpdateManager::kCachedReleaseKey);
    QByteArray body = QJsonDocument(feed("1.1")).toJson(QJsonDocument::Compact);
    // Removes the closing brace so that another key can be added. The filler leaves 2 bytes for
    // the final quote and brace: with n bytes so far, n + (16384 - n - 2) + 2 = 16384. The first
    // row also shows that an unknown key does no harm.
    body.chop(1);
    body += ",\"pad\":\"";
    body += QByteArray(row.size - body.size() - 2, 'x');
    body += "\"}";
    ASSERT_EQ(body.size(), row.size);
    backend_.queueReply(kFeedPath, test::ScriptedReply::raw(200, body, "application/json"));
    auto manager = makeManager();
    check(*manager);
    EXPECT_EQ(manager->hasAvailableRelease(), row.read);
  }
}

TEST_F(UpdateManagerTest, DismissalWindow) {
  auto manager = makeManager();
  // Works without a published release; the version and the time of the dismissal are what count.
  manager->dismiss(release("1.1"));
  EXPECT_FALSE(manager->shouldPresent(release("1.1")));
  EXPECT_TRUE(manager->shouldPresent(release("1.2"))) << "a newer version shows at once";
  clock_.advance(std::chrono::hours(48));
  EXPECT_FALSE(manager->shouldPresent(release("1.1")));
  // 48 h + 24 h make 72 h, or 259200 s, and the release shows again at exactly that age.
  clock_.advance(std::chrono::hours(24));
  EXPECT_TRUE(manager->shouldPresent(release("1.1"))) << "259200 s later";

  // A dismissal date later than now counts as now: hidden for three days from now, not a year.
  prefs_.setDouble(MacAppUpdateManager::kLastDismissedAtKey, clock_.nowSeconds() + 365 * 86400.0);
  // This call does more than check: the corrected date has to be kept from here on. Were it worked
  // out afresh each time, the age would still be zero 72 h later and the release would stay
  // hidden.
  EXPECT_FALSE(manager->shouldPresent(release("1.1")));
  clock_.advance(std::chrono::hours(72));
  EXPECT_TRUE(manager->shouldPresent(release("1.1")));
}

TEST_F(UpdateManagerTest, DismissingAnotherReleaseKeepsThePublishedOne) {
  backend_.setReply(kFeedPath, test::ScriptedReply::json(200, feed("1.1")));
  auto manager = makeManager();
  check(*manager);
  // Attached after the check, so the publication itself is not counted.
  QSignalSpy changes(manager.get(), &MacAppUpdateManager::availableReleaseChanged);
  manager->dismiss(release("1.2"));
  EXPECT_TRUE(manager->hasAvailableRelease());
  manager->dismiss(release("1.1"));
  EXPECT_FALSE(manager->hasAvailableRelease());
  // One signal for two dismissals: the one for 1.2 left the offer as it was and must stay quiet.
  EXPECT_EQ(changes.count(), 1);
}

}  // namespace
}  // namespace corvane
