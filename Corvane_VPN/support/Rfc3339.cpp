/*
 * Parses the text strictly from left to right with one shared position, which the helpers move
 * only past what they matched. The first mismatch ends the parse with nothing. Ranges of date and
 * time are left to QDate and QTime, and the offset is taken off last to reach UTC.
 */
#include "support/Rfc3339.h"

#include <QDate>
#include <QTime>

namespace corvane {
namespace {

// Reads exactly `count` ASCII digits at `position`, moving past them.
std::optional<int> digits(QStringView text, qsizetype& position, int count) {
  // Checked before any indexing; a failure here or at a non-digit leaves `position` where it was.
  if (position + count > text.size()) return std::nullopt;
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const QChar c = text[position + i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  position += count;
  return value;
}

bool expect(QStringView text, qsizetype& position, char wanted) {
  if (position >= text.size() || text[position] != QLatin1Char(wanted)) return false;
  ++position;
  return true;
}

bool expectEither(QStringView text, qsizetype& position, char upper, char lower) {
  // A failed first try moves nothing, so the second looks at the same character.
  return expect(text, position, upper) || expect(text, position, lower);
}

}  // namespace

std::optional<QDateTime> parseRfc3339(QStringView text) {
  qsizetype at = 0;
  const auto year = digits(text, at, 4);
  if (!year || !expect(text, at, '-')) return std::nullopt;
  const auto month = digits(text, at, 2);
  if (!month || !expect(text, at, '-')) return std::nullopt;
  const auto day = digits(text, at, 2);
  if (!day || !expectEither(text, at, 'T', 't')) return std::nullopt;
  const auto hour = digits(text, at, 2);
  if (!hour || !expect(text, at, ':')) return std::nullopt;
  const auto minute = digits(text, at, 2);
  if (!minute || !expect(text, at, ':')) return std::nullopt;
  const auto second = digits(text, at, 2);
  if (!second) return std::nullopt;

  int milliseconds = 0;
  if (expect(text, at, '.')) {
    int read = 0;
    while (at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9')) {
      // Later digits are passed over but not added, so a long fraction cannot overflow: ".1239"
      // gives 123.
      if (read < 3) milliseconds = milliseconds * 10 + (text[at].unicode() - '0');
      ++read;
      ++at;
    }
    if (read == 0) return std::nullopt;
    // Scales a short fraction to milliseconds: ".5" reads as 5 and becomes 500.
    for (int i = read; i < 3; ++i) milliseconds *= 10;
  }

  int offsetSeconds = 0;
  if (!expectEither(text, at, 'Z', 'z')) {
    int sign = 0;
    if (expect(text, at, '+')) {
      sign = 1;
    } else if (expect(text, at, '-')) {
      sign = -1;
    } else {
      return std::nullopt;
    }
    const auto offsetHours = digits(text, at, 2);
    if (!offsetHours || !expect(text, at, ':')) return std::nullopt;
    const auto offsetMinutes = digits(text, at, 2);
    // Two digits can reach 99, and no QTime checks the offset.
    if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) return std::nullopt;
    offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
  }
  // Text left after the zone, even a blank, makes the whole input invalid.
  if (at != text.size()) return std::nullopt;

  const QDate date(*year, *month, *day);
  const QTime time(*hour, *minute, *second, milliseconds);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  // The wall time at an offset ahead of UTC is that many seconds later than the same reading in
  // UTC.
  const QDateTime asUtc(date, time, Qt::UTC);
  if (!asUtc.isValid()) return std::nullopt;
  // "12:00:00+02:00" has an offset of 7200 seconds and gives 10:00:00 UTC; the date moves too when
  // midnight is crossed.
  return asUtc.addSecs(-offsetSeconds);
}

}  // namespace corvane
