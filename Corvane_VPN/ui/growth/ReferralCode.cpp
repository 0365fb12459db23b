/*
 * Cleans and groups referral codes by user-perceived character rather than by UTF-16 unit.
 * normalized() does the filtering and the cut; formatted() and isComplete() build on it, so
 * display and completeness agree on which characters count.
 */
#include "ui/growth/ReferralCode.h"

#include <unicode/uchar.h>

#include <QStringList>
#include <QTextBoundaryFinder>

namespace corvane::ReferralCode {
namespace {

QStringList graphemes(const QString& text) {
  QStringList result;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    if (end > start) result.append(text.mid(start, end - start));
    start = end;
  }
  return result;
}

// A character counts as a letter or number by its first code point, so a letter with combining
// marks stays one letter.
bool isLetterOrNumber(const QString& character) {
  const char32_t first = character.toUcs4().value(0);
  return u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

QString normalized(const QString& text) {
  QString result;
  int kept = 0;
  // Upper-casing comes before the count because it can lengthen the text: one "ß" takes two of the
  // 8 places.
  for (const QString& character : graphemes(text.toUpper())) {
    if (!isLetterOrNumber(character)) continue;
    result += character;
    if (++kept == kLength) break;
  }
  return result;
}

QString formatted(const QString& text) {
  const QStringList characters = graphemes(normalized(text));
  // Text already in display form comes back the same: "ABCD-E" normalizes to "ABCDE", and the
  // hyphen is put in again.
  if (characters.size() < 5) return characters.join(QString());
  return characters.mid(0, 4).join(QString()) + QLatin1Char('-') +
         characters.mid(4).join(QString());
}

int characterCount(const QString& text) { return static_cast<int>(graphemes(text).size()); }

bool isComplete(const QString& text) { return characterCount(normalized(text)) == kLength; }

}  // namespace corvane::ReferralCode
