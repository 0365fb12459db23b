/*
 * Checks the texts that ReferralFigures makes from referral data: the stat tiles, the total, the
 * reward dates and the rows of the reward history. The larger tests are tables of named cases,
 * each run through one call, with the case's name printed on a failure. Language reaches the
 * checked code in two ways: the tile titles follow the current application language, while
 * formatRewardDate and historyRow are handed a language and a zone. The fixture sets the current
 * language before each test and resets it afterwards.
 */
#include <gtest/gtest.h>

#include "l10n/AppLanguage.h"
#include "ui/growth/ReferralFigures.h"

namespace corvane {
namespace {

class ReferralFiguresTest : public ::testing::Test {
 protected:
  ReferralFiguresTest() { setCurrentAppLanguage(AppLanguage::english); }
  // StatTilesAndTotalReadTheirOwnTotals ends with Traditional Chinese set; without this reset the
  // change would outlive the test.
  ~ReferralFiguresTest() override { resetCurrentAppLanguageForTesting(); }
};

// Days and eligibility are set independently, so a case can pair days with a false flag, or leave
// the days out while eligible.
BoundReferral bound(std::optional<qint64> days, bool eligible) {
  BoundReferral referral;
  referral.code = QStringLiteral("WXYZ5678");
  referral.firstPaymentBonusDays = days;
  referral.firstPaymentBonusEligible = eligible;
  return referral;
}

// A number of days wins, then the flag, then an em dash. So 7 days with a false flag still reads
// "7 days", and a missing referral looks the same as one with neither value.
TEST_F(ReferralFiguresTest, FirstPurchaseBonusTile) {
  struct Row {
    const char* name;
    std::optional<BoundReferral> referral;
    QString expected;
  };
  const Row rows[] = {
      {"not bound", std::nullopt, QStringLiteral("\u2014")},
      {"days win over the flag", bound(7, false), QStringLiteral("7 days")},
      {"days and eligible", bound(7, true), QStringLiteral("7 days")},
      {"eligible without days", bound(std::nullopt, true), QStringLiteral("Eligible")},
      {"neither", bound(std::nullopt, false), QStringLiteral("\u2014")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ReferralFigures::firstPurchaseBonusText(row.referral), row.expected) << row.name;
  }
}

TEST_F(ReferralFiguresTest, StatTilesAndTotalReadTheirOwnTotals) {
  ReferralMeResponse overview;
  overview.inviterSummary.invitedCount = 3;
  overview.inviterSummary.maxInvitees = 10;
  // The two rewardDaysTotal fields hold different numbers, so reading the wrong one changes a
  // text: the inviter tile must show 12 and the total 19.
  overview.inviterSummary.rewardDaysTotal = 12;
  overview.rewardDaysTotal = 19;
  overview.boundReferral = bound(5, true);

  // Comparing whole lists also fixes the order of the tiles, which the index checks below rely on.
  EXPECT_EQ(ReferralFigures::statTiles(overview),
            (QList<ReferralStat>{{QStringLiteral("First-purchase bonus"), QStringLiteral("5 days")},
                                 {QStringLiteral("Inviter rewards"), QStringLiteral("12 days")},
                                 {QStringLiteral("Friends joined"), QStringLiteral("3/10")}}));
  EXPECT_EQ(ReferralFigures::totalRewardsText(overview), QStringLiteral("19 Pro days"));

  // Titles follow the language; the figures stay as they are.
  setCurrentAppLanguage(AppLanguage::traditionalChinese);
  const QList<ReferralStat> tiles = ReferralFigures::statTiles(overview);
  EXPECT_EQ(tiles[0].title, QStringLiteral("首購獎勵"));
  EXPECT_EQ(tiles[2].value, QStringLiteral("3/10"));
}

TEST_F(ReferralFiguresTest, RewardDatesInTheLanguageAndZone) {
  struct Row {
    const char* name;
    QString text;
    AppLanguage language;
    QByteArray zone;
    QString expected;
  };
  // The time is late in the UTC day, so the zone can move the date: 20:30 UTC is 05:30 on January
  // 11 in Tokyo, nine hours ahead. The offset case goes the other way, since 01:00+09:00 is 16:00
  // UTC on January 10.
  const QString withFraction = QStringLiteral("2026-01-10T20:30:00.250Z");
  const QString plain = QStringLiteral("2026-01-10T20:30:00Z");
  const Row rows[] = {
      {"en, fraction", withFraction, AppLanguage::english, "UTC", QStringLiteral("Jan 10, 2026")},
      {"en, no fraction", plain, AppLanguage::english, "UTC", QStringLiteral("Jan 10, 2026")},
      {"ja, fraction", withFraction, AppLanguage::japanese, "UTC", QStringLiteral("2026/01/10")},
      {"ja, no fraction", plain, AppLanguage::japanese, "UTC", QStringLiteral("2026/01/10")},
      {"zh-Hant, fraction", withFraction, AppLanguage::traditionalChinese, "UTC",
       QStringLiteral("2026年1月10日")},
      {"zh-Hant, no fraction", plain, AppLanguage::traditionalChinese, "UTC",
       QStringLiteral("2026年1月10日")},
      // The device's zone decides the day.
      {"Tokyo is a day ahead", plain, AppLanguage::english, "Asia/Tokyo",
       QStringLiteral("Jan 11, 2026")},
      {"an offset in the text", QStringLiteral("2026-01-11T01:00:00+09:00"), AppLanguage::english,
       "UTC", QStringLiteral("Jan 10, 2026")},
      // Anything else is shown as received.
      {"malformed", QStringLiteral("2026-01-10 20:30"), AppLanguage::english, "UTC",
       QStringLiteral("2026-01-10 20:30")},
      {"date alone", QStringLiteral("2026-01-10"), AppLanguage::japanese, "UTC",
       QStringLiteral("2026-01-10")},
      {"empty", QString(), AppLanguage::english, "UTC", QString()},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ReferralFigures::formatRewardDate(row.text, row.language, row.zone), row.expected)
        << row.name;
  }
}

// Without reversedAt the row's date comes from grantedAt, which is January 10, 2026 for every item
// built here.
ReferralHistoryItem item(const char* type, const char* status, qint64 days,
                         std::optional<QString> reversedAt = std::nullopt) {
  ReferralHistoryItem reward;
  reward.rewardID = QStringLiteral("r1");
  reward.rewardType = QString::fromLatin1(type);
  reward.status = QString::fromLatin1(status);
  reward.rewardDays = days;
  reward.grantedAt = QStringLiteral("2026-01-10T08:00:00Z");
  reward.reversedAt = std::move(reversedAt);
  return reward;
}

// Symbol and kind are separate choices: an unknown type gets the sparkles of an inviter reward but
// the text of a first-purchase bonus. A reversal swaps the plus for U+2212, a true minus sign and
// not a hyphen. A status of "Reversed" with a capital does not count as one, so that row keeps its
// plus.
TEST_F(ReferralFiguresTest, HistoryRows) {
  struct Row {
    const char* name;
    ReferralHistoryItem item;
    QString symbol, date, kind, amount;
    bool reversed;
  };
  const Row rows[] = {
      {"granted inviter reward", item("inviter_reward", "granted", 5), "sparkles", "Jan 10, 2026",
       "Inviter rewards", "+5 days", false},
      {"reversed, shown with its reversal date",
       item("inviter_reward", "reversed", 5, QStringLiteral("2026-02-03T08:00:00.5Z")), "sparkles",
       "Feb 3, 2026", "Inviter rewards", "\u22125 days", true},
      {"first payment bonus", item("invitee_first_payment_bonus", "granted", 3), "gift.fill",
       "Jan 10, 2026", "First-purchase bonus", "+3 days", false},
      {"unknown type", item("campaign", "granted", 1), "sparkles", "Jan 10, 2026",
       "First-purchase bonus", "+1 days", false},
      {"comparisons are exact", item("Invitee_First_Payment_Bonus", "Reversed", 2), "sparkles",
       "Jan 10, 2026", "First-purchase bonus", "+2 days", false},
  };
  for (const Row& row : rows) {
    const ReferralHistoryRow shown =
        ReferralFigures::historyRow(row.item, AppLanguage::english, "UTC");
    EXPECT_EQ(shown.rewardID, QStringLiteral("r1")) << row.name;
    EXPECT_EQ(shown.symbol, row.symbol) << row.name;
    EXPECT_EQ(shown.dateText, row.date) << row.name;
    EXPECT_EQ(shown.kindText, row.kind) << row.name;
    EXPECT_EQ(shown.amountText, row.amount) << row.name;
    EXPECT_EQ(shown.isReversed, row.reversed) << row.name;
  }
}

}  // namespace
}  // namespace corvane
