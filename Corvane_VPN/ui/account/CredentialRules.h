#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

// The user ID, password and e-mail rules every account and support form shares. Pure functions;
// safe on any thread. Lengths count user-perceived characters (grapheme clusters), never UTF-16
// units or bytes, so "abcd👍" is five characters long.
//
// A character is ASCII when it is one code point below 128 (or the pair CR LF); a letter or digit
// is an ASCII A–Z, a–z or 0–9.

// The user-perceived characters of `text`, in order.
QStringList graphemes(const QString& text);
qsizetype graphemeCount(const QString& text);

// The first broken user ID rule's message in the current language, or none:
// 6–20 characters, then letters and digits only.
std::optional<QString> usernameRuleError(const QString& username);
// The first broken password rule's message in the current language, or none:
// 6–20 characters, then ASCII without whitespace or line breaks.
std::optional<QString> passwordRuleError(const QString& password);
// The user ID rules, then the password rules, on the texts as given (no trimming, no lower-casing);
// the first broken rule's message, so a bad user ID hides any password problem.
std::optional<QString> validateCredentials(const QString& username, const QString& password);

// Typed text as a user ID candidate: lower-cased, cut to its first 20 characters, then only the
// letters and digits kept. The cut comes first, so characters after the 20th are lost even when
// earlier ones were dropped.
QString sanitizeUsername(const QString& text);
// Typed text as a password candidate: only ASCII characters that are neither whitespace nor line
// breaks, then cut to 20. The filter comes first.
QString sanitizePassword(const QString& text);

// The mail domains a support or recovery request may use: large public webmail services.
const QSet<QString>& mainstreamEmailDomains();
// Trimmed and lower-cased, at most 254 characters (checked before the pattern), a plain
// local@domain.tld address whose domain is exactly one of mainstreamEmailDomains().
bool isMainstreamEmail(const QString& text);

}  // namespace corvane
