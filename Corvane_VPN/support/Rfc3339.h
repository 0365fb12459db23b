#pragma once

#include <QDateTime>
#include <QStringView>
#include <optional>

namespace corvane {

// Reads an internet date-time as backends write it: "YYYY-MM-DDThh:mm:ss", an optional fraction
// of a second (".", then one or more digits; digits past the millisecond are dropped) and a zone
// that is "Z" or a "+hh:mm" / "-hh:mm" offset. "T" and "Z" may be lower case. Gives the moment in
// UTC, or nothing for any other text: a date alone, a time without a zone, blanks, impossible
// dates or times (February 30, hour 24, a leap second), or a zone without its colon.
std::optional<QDateTime> parseRfc3339(QStringView text);

}  // namespace corvane
