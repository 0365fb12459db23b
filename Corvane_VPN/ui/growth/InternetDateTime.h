#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvane {

// Reads an internet date-time: "2026-01-10T08:30:00Z", "2026-01-10T08:30:00.123+09:00". Full date,
// "T", full time with seconds, an optional fraction of any length and a zone ("Z" or ±hh:mm) are
// all required; "T" and "Z" may be lower case. Values out of range (month 13, 30 February, hour
// 24, second 60) and anything else (a date alone, a missing zone, blanks) give no value. The
// instant is returned in UTC with millisecond precision (further digits are dropped).
std::optional<QDateTime> parseInternetDateTime(const QString& text);

}  // namespace corvane
