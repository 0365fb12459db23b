#pragma once

#include <QString>
#include <array>
#include <concepts>
#include <span>

namespace corvane {

// The text in the current app language, or `english` unchanged when the translation table has no
// such key or the key has no text in that language. Never fails; safe on any thread.
QString localized(const QString& english);

// Fills a printf-style format: each "%d" takes the next number in order, "%%" becomes "%".
// Any other "%" stays as written, and a "%d" without a number left stays "%d", so a format that
// does not match its numbers can never read past them.
QString fillNumbers(const QString& format, std::span<const qint64> numbers);

// Translates one of the format keys ("%d days", "Save %d%%", ...) and fills in the numbers:
// localizedFormat("Save %d%%", 20) is "20% sparen" in German.
template <std::integral... Numbers>
QString localizedFormat(const QString& key, Numbers... numbers) {
  const std::array<qint64, sizeof...(Numbers)> values{static_cast<qint64>(numbers)...};
  return fillNumbers(localized(key), values);
}

}  // namespace corvane
