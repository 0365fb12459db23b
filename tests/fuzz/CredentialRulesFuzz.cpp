// The rules for what a user types into the account and support forms, and the referral code
// rules, for any text: they end, and their results keep the promises the forms rely on.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzRoundTrip.h"
#include "ui/account/CredentialRules.h"
#include "ui/growth/ReferralCode.h"

namespace {

using namespace corvane;

void check(bool holds, const char* promise, const QString& text) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s for \"%s\"\n", promise, text.toUtf8().constData());
  std::abort();
}

void checkCredentialRules(const QString& text) {
  // What the fields keep of typed text passes the rules exactly when it is long enough.
  const QString username = sanitizeUsername(text);
  check(username.size() <= 20, "a user ID is cut to 20 characters", text);
  check(usernameRuleError(username).has_value() == (username.size() < 6),
        "a sanitized user ID passes the rules once it has 6 characters", text);
  check(sanitizeUsername(username) == username, "a sanitized user ID stays as it is", text);

  const QString password = sanitizePassword(text);
  check(password.size() <= 20, "a password is cut to 20 characters", text);
  check(passwordRuleError(password).has_value() == (password.size() < 6),
        "a sanitized password passes the rules once it has 6 characters", text);
  check(sanitizePassword(password) == password, "a sanitized password stays as it is", text);

  // The halves as a user ID and a password: the user ID's rule speaks first.
  const QString first = text.first(text.size() / 2);
  const QString second = text.sliced(text.size() / 2);
  const auto usernameError = usernameRuleError(first);
  check(validateCredentials(first, second) ==
            (usernameError ? usernameError : passwordRuleError(second)),
        "validateCredentials reports the first broken rule", text);

  if (isMainstreamEmail(text)) {
    const QString email = text.trimmed();
    check(email.size() <= 254 && email.count(u'@') == 1,
          "an accepted address is one short local@domain", text);
  }
}

void checkReferralCode(const QString& text) {
  const QString code = ReferralCode::normalized(text);
  check(ReferralCode::characterCount(code) <= ReferralCode::kLength,
        "a referral code has at most 8 characters", text);
  check(!code.contains(u'-'), "a normalized code has no hyphen", text);
  QString unformatted = ReferralCode::formatted(text);
  unformatted.remove(u'-');
  check(unformatted == code, "the formatted code is the code with a hyphen", text);
  ReferralCode::isComplete(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::bytes(data, size);
  const QString text = QString::fromUtf8(bytes);
  checkCredentialRules(text);
  checkReferralCode(text);
  checkReferralCode(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
  return 0;
}
