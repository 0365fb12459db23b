/*
 * Runs a table of texts through parseInternetDateTime and compares each result, in milliseconds
 * since the epoch, with the expected instant or with a refusal.
 */
#include <gtest/gtest.h>

#include "ui/growth/InternetDateTime.h"

namespace corvane {
namespace {

TEST(InternetDateTimeTest, ReadsStrictDateTimesWithAndWithoutFractions) {
  struct Row {
    const char* text;
    std::optional<qint64> msSinceEpoch;
  };
  // Offsets are taken off to reach UTC: 17:30 at +09:00 and 03:00 at -05:30 are both 08:30Z. A
  // fraction of .1 means 100 ms, and digits past the third leave 123 ms unchanged.
  const Row rows[] = {
      {"2026-01-10T08:30:00Z", 1768033800000},
      {"2026-01-10T08:30:00.123Z", 1768033800123},
      {"2026-01-10T08:30:00.1Z", 1768033800100},
      {"2026-01-10T08:30:00.123456789Z", 1768033800123},
      {"2026-01-10T17:30:00+09:00", 1768033800000},
      {"2026-01-10T03:00:00-05:30", 1768033800000},
      {"2026-01-10t08:30:00z", 1768033800000},
      {"2024-02-29T00:00:00Z", 1709164800000},
      // Not internet date-times.
      {"2026-01-10", std::nullopt},
      {"2026-01-10T08:30:00", std::nullopt},
      {"2026-01-10T08:30Z", std::nullopt},
      {"2026-01-10 08:30:00Z", std::nullopt},
      {"2026-01-10T08:30:00.Z", std::nullopt},
      {"2026-01-10T08:30:00+0900", std::nullopt},
      {" 2026-01-10T08:30:00Z", std::nullopt},
      {"2026-13-10T08:30:00Z", std::nullopt},
      {"2025-02-29T08:30:00Z", std::nullopt},
      {"2026-01-10T24:00:00Z", std::nullopt},
      {"2026-01-10T08:30:60Z", std::nullopt},
      {"2026-01-10T08:30:00+24:00", std::nullopt},
      {"\u0662\u0660\u0662\u0666-01-10T08:30:00Z", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    // Decoded as UTF-8 for the row with Arabic-Indic digits, which must be refused although
    // Unicode counts them as digits.
    const std::optional<QDateTime> parsed = parseInternetDateTime(QString::fromUtf8(row.text));
    // Stops the test on a mismatch.
    ASSERT_EQ(parsed.has_value(), row.msSinceEpoch.has_value()) << row.text;
    if (parsed) EXPECT_EQ(parsed->toMSecsSinceEpoch(), *row.msSinceEpoch) << row.text;
  }
}

}  // namespace
}  // namespace corvane
