/*
 * Checks how typed referral codes are cleaned, grouped for display and judged complete. The three
 * functions all accept raw text, so none of them needs another to be called first.
 */
#include <gtest/gtest.h>

#include "ui/growth/ReferralCode.h"

namespace corvane {
namespace {

TEST(ReferralCodeTest, NormalizesAndFormatsTypedText) {
  struct Row {
    const char* name;
    QString typed;
    QString normalized;
    QString formatted;
  };
  // Letters and numbers are kept and uppercased, then cut to eight; the hyphen comes after the
  // fourth once a fifth exists. Uppercasing precedes the cut: ß becomes SS and fills two places,
  // so the g of "ßabcdefg" is lost. Counting goes by visible character, not by code unit: e with
  // its combining accent takes one place, and only the h is dropped from that row.
  const Row rows[] = {
      {"blanks, hyphen and a ninth letter", QStringLiteral("ab cd-12 34x"),
       QStringLiteral("ABCD1234"), QStringLiteral("ABCD-1234")},
      {"three letters", QStringLiteral("abc"), QStringLiteral("ABC"), QStringLiteral("ABC")},
      {"four letters, no hyphen yet", QStringLiteral("abcd"), QStringLiteral("ABCD"),
       QStringLiteral("ABCD")},
      {"a fifth brings the hyphen", QStringLiteral("abcde"), QStringLiteral("ABCDE"),
       QStringLiteral("ABCD-E")},
      {"already formatted stays", QStringLiteral("ABCD-1234"), QStringLiteral("ABCD1234"),
       QStringLiteral("ABCD-1234")},
      {"sharp s becomes SS before counting", QStringLiteral("\u00DFabcdefg"),
       QStringLiteral("SSABCDEF"), QStringLiteral("SSAB-CDEF")},
      {"punctuation and symbols are dropped", QStringLiteral("a!b@c#d$€1_2.3\u00A04"),
       QStringLiteral("ABCD1234"), QStringLiteral("ABCD-1234")},
      {"other scripts and numbers count", QStringLiteral("日本語ΩωⅫ٣d9"),
       QStringLiteral("日本語ΩΩⅫ٣D"), QStringLiteral("日本語Ω-ΩⅫ٣D")},
      {"a letter with a combining mark is one character", QStringLiteral("e\u0301abcdefgh"),
       QStringLiteral("E\u0301ABCDEFG"), QStringLiteral("E\u0301ABC-DEFG")},
      {"emoji are not letters", QStringLiteral("ab\U0001F600cd"), QStringLiteral("ABCD"),
       QStringLiteral("ABCD")},
      {"empty", QString(), QString(), QString()},
  };
  for (const Row& row : rows) {
    // Both functions get the text as typed.
    EXPECT_EQ(ReferralCode::normalized(row.typed), row.normalized) << row.name;
    EXPECT_EQ(ReferralCode::formatted(row.typed), row.formatted) << row.name;
    // Formatting a formatted text settles at once.
    EXPECT_EQ(ReferralCode::formatted(row.formatted), row.formatted) << row.name;
  }
}

TEST(ReferralCodeTest, OnlyEightCharactersMakeACompleteCode) {
  EXPECT_FALSE(ReferralCode::isComplete(QStringLiteral("ABCD-123")));
  EXPECT_TRUE(ReferralCode::isComplete(QStringLiteral("ABCD-1234")));
  // Twelve characters still count as complete, since those after the eighth are ignored;
  // "ABCD-123" fails because its hyphen is not counted and seven remain.
  EXPECT_TRUE(ReferralCode::isComplete(QStringLiteral("abcd 1234 5678")));
  EXPECT_TRUE(ReferralCode::isComplete(QStringLiteral("日本語ΩωⅫ٣d")));
  EXPECT_FALSE(ReferralCode::isComplete(QString()));
}

}  // namespace
}  // namespace corvane
