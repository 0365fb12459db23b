/*
 * Splits text into grapheme clusters and applies the account rules cluster by cluster. The rule
 * functions judge a text as it stands and return the message of the first broken rule, while the
 * sanitizers reshape text being typed and report nothing. The e-mail check works on its own: it
 * normalizes, caps the length, matches a pattern and then looks the domain up in a fixed set.
 */
#include "ui/account/CredentialRules.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "l10n/Localization.h"

namespace corvane {

namespace {

constexpr qsizetype kMinimumLength = 6;
constexpr qsizetype kMaximumLength = 20;
constexpr qsizetype kMaximumEmailLength = 254;

bool isAsciiLetterOrDigit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The ASCII code points with the Unicode whitespace property; the line breaks among them too.
bool isAsciiWhitespace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// One code point below 128, or CR LF (which is whitespace, so every rule drops it).
bool isAscii(const QString& character) {
  // CR LF is a single grapheme cluster of two UTF-16 units, so the one-unit test alone would miss
  // it.
  return (character.size() == 1 && character.front().unicode() < 128) ||
         character == QLatin1String("\r\n");
}

bool isLetterOrDigit(const QString& character) {
  return character.size() == 1 && isAsciiLetterOrDigit(character.front().unicode());
}

// ASCII and neither whitespace nor a line break.
bool isPasswordCharacter(const QString& character) {
  // The one-unit test refuses emoji stored as surrogate pairs, a letter followed by a combining
  // mark, and CR LF, since each of these clusters has at least two units.
  return character.size() == 1 && character.front().unicode() < 128 &&
         !isAsciiWhitespace(character.front().unicode());
}

// Both ends are included: 6 and 20 characters pass, 5 and 21 fail.
bool hasLengthInRange(const QStringList& characters) {
  return characters.size() >= kMinimumLength && characters.size() <= kMaximumLength;
}

QString joined(const QStringList& characters) { return characters.join(QString()); }

}  // namespace

QStringList graphemes(const QString& text) {
  QStringList result;
  if (text.isEmpty()) return result;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  // toNextBoundary() returns -1 once the end is passed, which stops the loop. For "ab" it gives 1,
  // 2, -1, so the pieces are [0,1) and [1,2).
  for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
    result.append(text.mid(start, end - start));
    start = end;
  }
  return result;
}

qsizetype graphemeCount(const QString& text) { return graphemes(text).size(); }

std::optional<QString> usernameRuleError(const QString& username) {
  const QStringList characters = graphemes(username);
  // Length is judged before content, so "ab!" gets the length message and its "!" is reported only
  // once there are six characters.
  if (!hasLengthInRange(characters)) {
    return localized(QStringLiteral("User ID must be 6-20 letters or numbers."));
  }
  if (!std::all_of(characters.begin(), characters.end(), isLetterOrDigit)) {
    return localized(QStringLiteral("User ID can only use letters or numbers."));
  }
  return std::nullopt;
}

std::optional<QString> passwordRuleError(const QString& password) {
  const QStringList characters = graphemes(password);
  if (!hasLengthInRange(characters)) {
    return localized(QStringLiteral("Password must be 6-20 characters."));
  }
  const bool allowed = std::all_of(characters.begin(), characters.end(), [](const QString& c) {
    return isAscii(c) && isPasswordCharacter(c);
  });
  if (!allowed) {
    return localized(
        QStringLiteral("Password can use letters, numbers, or symbols, but no spaces."));
  }
  return std::nullopt;
}

std::optional<QString> validateCredentials(const QString& username, const QString& password) {
  if (auto error = usernameRuleError(username)) return error;
  return passwordRuleError(password);
}

QString sanitizeUsername(const QString& text) {
  // Lost characters are not refilled from beyond the cut: "ab-" followed by 20 digits is cut to
  // "ab-" and 17 digits, and 19 characters remain.
  QStringList characters = graphemes(text.toLower()).mid(0, kMaximumLength);
  characters.removeIf([](const QString& c) { return !isLetterOrDigit(c); });
  return joined(characters);
}

QString sanitizePassword(const QString& text) {
  QStringList characters = graphemes(text);
  characters.removeIf([](const QString& c) { return !isPasswordCharacter(c); });
  // Filtering first lets later characters move up: "ab", a space and 20 digits become 22 allowed
  // characters, cut to "ab" and 18 digits.
  return joined(characters.mid(0, kMaximumLength));
}

const QSet<QString>& mainstreamEmailDomains() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid; the language makes this initialization thread-safe.
  static const QSet<QString> domains{
      QStringLiteral("gmail.com"),   QStringLiteral("googlemail.com"),
      QStringLiteral("outlook.com"), QStringLiteral("hotmail.com"),
      QStringLiteral("live.com"),    QStringLiteral("msn.com"),
      QStringLiteral("icloud.com"),  QStringLiteral("me.com"),
      QStringLiteral("mac.com"),     QStringLiteral("yahoo.com"),
      QStringLiteral("ymail.com"),   QStringLiteral("proton.me"),
      QStringLiteral("protonmail.com"), QStringLiteral("pm.me"),
      QStringLiteral("aol.com"),     QStringLiteral("gmx.com"),
      QStringLiteral("zoho.com"),    QStringLiteral("yandex.com"),
  };
  return domains;
}

bool isMainstreamEmail(const QString& text) {
  // Anchored, so the whole address must match and not just a part of it. The classes list lower
  // case only, which relies on the text being lower-cased before the match.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral(R"([a-z0-9._%+\-]+@[a-z0-9.\-]+\.[a-z]{2,})")));
  const QString email = text.trimmed().toLower();
  // The cap comes first: the pattern never runs over an overlong text.
  if (email.size() > kMaximumEmailLength && graphemeCount(email) > kMaximumEmailLength) {
    // A text never has more clusters than UTF-16 units, so the costlier cluster count runs only
    // for texts above 254 units.
    return false;
  }
  if (!pattern.match(email).hasMatch()) return false;
  const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return false;
  return mainstreamEmailDomains().contains(pieces.last());
}

}  // namespace corvane
