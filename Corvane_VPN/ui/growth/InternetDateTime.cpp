/*
 * Turns strict internet date-time text into a UTC instant in two stages: one pattern fixes the
 * shape and captures the parts, then QDate, QTime and the offset limits reject numbers out of
 * range.
 */
#include "ui/growth/InternetDateTime.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace corvane {
namespace {

// ASCII digits only: a "\d" class would also take the digits of other scripts.
const QRegularExpression& pattern() {
  static const QRegularExpression expression(QStringLiteral(
      R"(^([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt]([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\.([0-9]+))?(?:([Zz])|([+-])([0-9]{2}):([0-9]{2}))$)"));
  return expression;
}

}  // namespace

std::optional<QDateTime> parseInternetDateTime(const QString& text) {
  const QRegularExpressionMatch match = pattern().match(text);
  if (!match.hasMatch()) return std::nullopt;
  const auto number = [&](int group) { return match.captured(group).toInt(); };

  const QDate date(number(1), number(2), number(3));
  if (!date.isValid() || number(1) == 0) return std::nullopt;
  int milliseconds = 0;
  // Keeps three fraction digits and pads them on the right, so ".5" becomes 500 ms rather than 5,
  // and ".1239" becomes 123.
  if (match.hasCaptured(7)) milliseconds = match.captured(7).left(3).leftJustified(3, u'0').toInt();
  const QTime time(number(4), number(5), number(6), milliseconds);
  if (!time.isValid()) return std::nullopt;

  // The offset is local time minus UTC, so toUTC() subtracts it: 08:30 at +09:00 has 32400 seconds
  // and gives 23:30 UTC of the day before.
  int offsetSeconds = 0;
  if (!match.hasCaptured(8)) {
    const int hours = number(10);
    const int minutes = number(11);
    if (hours > 23 || minutes > 59) return std::nullopt;
    offsetSeconds = (hours * 60 + minutes) * 60;
    if (match.captured(9) == QLatin1String("-")) offsetSeconds = -offsetSeconds;
  }
  return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

}  // namespace corvane
