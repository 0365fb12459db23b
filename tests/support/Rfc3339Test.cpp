/*
 * Checks parseRfc3339() against a table that pairs each text with the moment it denotes, or with
 * nullopt where it must be refused.
 */
#include "support/Rfc3339.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Rfc3339Test, ReadsInternetDateTimesAndRejectsEverythingElse) {
  const QDateTime noon = QDateTime::fromSecsSinceEpoch(1768046400, Qt::UTC);  // 2026-01-10T12:00Z
  struct Row {
    const char* text;
    std::optional<QDateTime> expected;
  };
  // Offsets are subtracted to reach UTC: 14:30 at +02:30 and 07:00 at -05:00 are both 12:00. A
  // fraction is read by place value, so .5 is 500 ms, and digits past the third are dropped.
  // Second 60 is refused, so leap seconds are not accepted.
  const Row rows[] = {
      {"2026-01-10T12:00:00Z", noon},
      {"2026-01-10t12:00:00z", noon},
      {"2026-01-10T12:00:00.250Z", noon.addMSecs(250)},
      {"2026-01-10T12:00:00.5Z", noon.addMSecs(500)},
      {"2026-01-10T12:00:00.123456789Z", noon.addMSecs(123)},
      {"2026-01-10T14:30:00+02:30", noon},
      {"2026-01-10T07:00:00-05:00", noon},
      {"2026-01-10T12:00:00-00:00", noon},
      {"2024-02-29T00:00:00Z", QDateTime::fromSecsSinceEpoch(1709164800, Qt::UTC)},
      {"2026-01-10", std::nullopt},
      {"2026-01-10T12:00:00", std::nullopt},
      {"2026-01-10T12:00:00.250", std::nullopt},
      {"2026-01-10T12:00Z", std::nullopt},
      {"2026-01-10 12:00:00Z", std::nullopt},
      {"2026-01-10T12:00:00+0200", std::nullopt},
      {"2026-01-10T12:00:00+02", std::nullopt},
      {"2026-01-10T12:00:00.Z", std::nullopt},
      {"2026-02-30T12:00:00Z", std::nullopt},
      {"2026-13-01T12:00:00Z", std::nullopt},
      {"2026-01-10T24:00:00Z", std::nullopt},
      {"2026-01-10T12:60:00Z", std::nullopt},
      {"2026-01-10T12:00:60Z", std::nullopt},
      {"2026-01-10T12:00:00+24:00", std::nullopt},
      {" 2026-01-10T12:00:00Z", std::nullopt},
      {"2026-01-10T12:00:00Z ", std::nullopt},
      {"+2026-01-10T12:00:00Z", std::nullopt},
      {"2026-1-10T12:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto parsed = parseRfc3339(QString::fromLatin1(row.text));
    // Stops the whole test at the first mismatch, so both optionals are known to hold a value when
    // they are dereferenced below.
    ASSERT_EQ(parsed.has_value(), row.expected.has_value());
    if (!parsed) continue;
    EXPECT_EQ(*parsed, *row.expected);
    // QDateTime compares moments, so a result still carrying its offset would pass the check
    // above; this one requires UTC itself.
    EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
  }
}

}  // namespace
}  // namespace corvane
