#pragma once

#include <QString>

namespace corvane {

// Referral codes: 8 letters or digits, shown as "XXXX-XXXX" and bound without the hyphen.
namespace ReferralCode {

inline constexpr int kLength = 8;

// The text upper-cased with the full case mapping ("ß" becomes "SS"), then only its letters and
// numbers of any script, by user-perceived character, cut to the first 8 of them.
QString normalized(const QString& text);

// The normalized text with a hyphen after the fourth character once there is a fifth:
// "ab cd-12 34x" gives "ABCD-1234", "abc" gives "ABC", "abcd" gives "ABCD".
QString formatted(const QString& text);

// Number of user-perceived characters of `text`.
int characterCount(const QString& text);

// Whether `text` normalizes to a complete code that a bind may send.
bool isComplete(const QString& text);

}  // namespace ReferralCode

}  // namespace corvane
