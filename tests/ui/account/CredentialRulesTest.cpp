/*
 * Pins down the rules for user IDs, passwords and email addresses through tables of input and
 * expected result. Validation reports the first broken rule, while the sanitizers repair input by
 * filtering and cutting it, in an order that differs between user ID and password. Lengths count
 * user-perceived characters, so emoji and combining accents appear in many rows. The messages
 * depend on an app-wide language, which the fixture resets around each test.
 */
#include "ui/account/CredentialRules.h"

#include <gtest/gtest.h>

#include "l10n/AppLanguage.h"

namespace corvane {
namespace {

// These are the English texts, so comparing with them relies on the language having been reset.
const QString kUserLength = QStringLiteral("User ID must be 6-20 letters or numbers.");
const QString kUserCharacters = QStringLiteral("User ID can only use letters or numbers.");
const QString kPasswordLength = QStringLiteral("Password must be 6-20 characters.");
const QString kPasswordCharacters =
    QStringLiteral("Password can use letters, numbers, or symbols, but no spaces.");

// A single visible character stored as a surrogate pair, so size() gives 2 for it. That makes it
// tell a count of characters from a count of UTF-16 units.
const QString kThumb = QStringLiteral("👍");
// "e" followed by a combining acute accent: one character of two code points, not ASCII.
const QString kDecomposedE = QStringLiteral("e\u0301");

class CredentialRulesTest : public ::testing::Test {
 protected:
  // The current language outlives a fixture object. Resetting it on entry guards against earlier
  // tests, and the reset in the destructor keeps the German test from changing later ones.
  CredentialRulesTest() { resetCurrentAppLanguageForTesting(); }
  ~CredentialRulesTest() override { resetCurrentAppLanguageForTesting(); }
};

// Every case that tells user-perceived characters from UTF-16 units sits beside the plain ones.
TEST_F(CredentialRulesTest, ValidateCredentialsReportsTheFirstBrokenRule) {
  // Valid both as a user ID and as a password, so in the rows that use it the other field alone
  // decides the result.
  const QString good = QStringLiteral("abc123");
  struct Row {
    const char* name;
    QString username;
    QString password;
    std::optional<QString> expected;
  };
  // Within a field, length is judged before characters: "ab_cd" has 5 characters and gets the
  // length text, "ab_cde" has 6 and gets the character text. The 19 letters plus thumb show the
  // counting: as 20 characters they pass the length rule and fail on the emoji, whereas 21 UTF-16
  // units would have given the length text.
  const Row rows[] = {
      {"both good", good, QStringLiteral("p@ss!w"), std::nullopt},
      {"20 letters and digits", QStringLiteral("abcdefghij0123456789"), good, std::nullopt},
      {"5 characters with an underscore", QStringLiteral("ab_cd"), good, kUserLength},
      {"6 characters with an underscore", QStringLiteral("ab_cde"), good, kUserCharacters},
      {"21 characters", QStringLiteral("abcdefghij01234567890"), good, kUserLength},
      // Five characters, six UTF-16 units.
      {"abcd + thumb is 5 long", QStringLiteral("abcd") + kThumb, good, kUserLength},
      // Twenty characters, twenty-one UTF-16 units.
      {"19 letters + thumb is 20 long", QStringLiteral("abcdefghijklmnopqrs") + kThumb, good,
       kUserCharacters},
      // Five characters, seven UTF-16 units.
      {"abc + two thumbs is 5 long", QStringLiteral("abc") + kThumb + kThumb, good, kUserLength},
      {"accented letter", QStringLiteral("abcdé1"), good, kUserCharacters},
      {"decomposed accent counts once", QStringLiteral("abcd") + kDecomposedE, good,
       kUserLength},
      {"digit from another script", QStringLiteral("abcde٣"), good, kUserCharacters},
      {"full-width letter", QStringLiteral("abcdeａ"), good, kUserCharacters},
      {"upper case passes unchanged", QStringLiteral("ABCdef"), good, std::nullopt},
      {"bad user ID hides a bad password", QStringLiteral("abc"), QStringLiteral("p w"),
       kUserLength},
      {"5-character password", good, QStringLiteral("abcde"), kPasswordLength},
      {"21-character password", good, QStringLiteral("abcdefghij01234567890"), kPasswordLength},
      {"password of six symbols", good, QStringLiteral("!@#$%^"), std::nullopt},
      {"password with a space", good, QStringLiteral("abc def"), kPasswordCharacters},
      {"password with a tab", good, QStringLiteral("abc\tdef"), kPasswordCharacters},
      {"password with CR LF", good, QStringLiteral("abc\r\ndef"), kPasswordCharacters},
      {"password with a non-ASCII letter", good, QStringLiteral("abcdeß"), kPasswordCharacters},
      {"password abcd + thumb is 5 long", good, QStringLiteral("abcd") + kThumb, kPasswordLength},
      {"password of 19 + thumb is 20 long", good, QStringLiteral("abcdefghijklmnopqrs") + kThumb,
       kPasswordCharacters},
      {"password abc + two thumbs is 5 long", good, QStringLiteral("abc") + kThumb + kThumb,
       kPasswordLength},
  };
  for (const Row& row : rows) {
    // The row name is printed on failure, since the loop otherwise would not tell which case
    // broke.
    EXPECT_EQ(validateCredentials(row.username, row.password), row.expected) << row.name;
  }
}

TEST_F(CredentialRulesTest, MessagesFollowTheLanguage) {
  setCurrentAppLanguage(AppLanguage::german);
  // Three letters break the length rule, so a message has to come back whatever the password is.
  const auto message = validateCredentials(QStringLiteral("abc"), QString());
  // Stops the test before an empty optional is dereferenced below.
  ASSERT_TRUE(message.has_value());
  EXPECT_NE(*message, kUserLength);
  EXPECT_FALSE(message->isEmpty());
}

// A user ID is cut to 20 characters and then filtered; a password is filtered and then cut.
// Swapping the steps changes the results for long input.
TEST_F(CredentialRulesTest, SanitizersKeepTheirOrderOfCutAndFilter) {
  struct Row {
    const char* name;
    // A plain function pointer lets one table drive both sanitizers, which therefore must keep the
    // same signature.
    QString (*function)(const QString&);
    QString input;
    QString expected;
  };
  // With 19 thumbs and "ab", the cut keeps the thumbs and the "a", and the filter leaves "a". For
  // the password, removing the space and the thumb first leaves 26 letters, cut to a-t; cutting
  // first would have left just a-r. "Pass!" comes out with 5 characters, so a sanitized value can
  // still fail validation.
  const Row rows[] = {
      {"user ID: capitals, underscore, hyphen, space", sanitizeUsername,
       QStringLiteral("Ab_C-d E9"), QStringLiteral("abcde9")},
      // The cut to 20 comes first: the five marks take five of the twenty places.
      {"user ID: five marks then 26 letters", sanitizeUsername,
       QStringLiteral("!!!!!abcdefghijklmnopqrstuvwxyz"), QStringLiteral("abcdefghijklmno")},
      {"user ID: emoji take one place each", sanitizeUsername,
       kThumb.repeated(19) + QStringLiteral("ab"), QStringLiteral("a")},
      {"user ID: accented letters dropped", sanitizeUsername, QStringLiteral("Zoë") + kDecomposedE,
       QStringLiteral("zo")},
      // The filter comes first: the removed characters free their places.
      {"password: spaces and emoji removed, then cut", sanitizePassword,
       QStringLiteral("a b") + kThumb + QStringLiteral("cdefghijklmnopqrstuvwxyz"),
       QStringLiteral("abcdefghijklmnopqrst")},
      {"password: tab, CR LF and non-ASCII removed", sanitizePassword,
       QStringLiteral("P\ta\r\nss!") + kDecomposedE + QStringLiteral("ü"), QStringLiteral("Pass!")},
      {"password: symbols kept", sanitizePassword, QStringLiteral("~!@#$%^&*()"),
       QStringLiteral("~!@#$%^&*()")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.function(row.input), row.expected) << row.name;
  }
}

// An address must pass the shape and length checks and have a domain that is on the list.
TEST_F(CredentialRulesTest, MainstreamEmail) {
  // 254 characters after trimming: a 244-letter local part and "@gmail.com".
  const QString local244 = QString(244, QLatin1Char('a'));
  struct Row {
    const char* name;
    QString email;
    bool expected;
  };
  // Trimming comes before the length limit: the padded address has 258 characters as typed and 254
  // once trimmed, so it passes. The domain must match a list entry exactly, so a subdomain of a
  // listed provider is refused.
  const Row rows[] = {
      {"plain", QStringLiteral("someone@gmail.com"), true},
      {"trimmed and lower-cased", QStringLiteral("  Some.One+tag@GMAIL.com \n"), true},
      {"alternative domain", QStringLiteral("a@pm.me"), true},
      {"empty", QString(), false},
      {"two at signs", QStringLiteral("a@b@gmail.com"), false},
      {"one-letter top-level label", QStringLiteral("a@gmail.c"), false},
      {"listed domain with a subdomain", QStringLiteral("a@mail.gmail.com"), false},
      {"trailing dot", QStringLiteral("a@gmail.com."), false},
      {"domain without a dot", QStringLiteral("a@gmailcom"), false},
      {"unlisted provider", QStringLiteral("a@example.com"), false},
      {"inner space", QStringLiteral("a b@gmail.com"), false},
      {"254 characters", local244 + QStringLiteral("@gmail.com"), true},
      {"255 characters", local244 + QStringLiteral("a@gmail.com"), false},
      {"254 after trimming", QStringLiteral("  ") + local244 + QStringLiteral("@gmail.com  "),
       true},
      {"non-ASCII local part", QStringLiteral("zoë@gmail.com"), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isMainstreamEmail(row.email), row.expected) << row.name;
  }
  // Adding or removing a provider must be matched by a change to this number.
  EXPECT_EQ(mainstreamEmailDomains().size(), 18);
  // Runs each listed domain through the full check, so an entry that the shape rules or the
  // lower-casing would make unreachable is reported by name.
  for (const QString& domain : mainstreamEmailDomains()) {
    EXPECT_EQ(domain, domain.toLower());
    EXPECT_TRUE(isMainstreamEmail(QStringLiteral("x@") + domain)) << domain.toStdString();
  }
}

}  // namespace
}  // namespace corvane
