/*
 * Builds links to the pricing page in two forms, a checkout link for one plan and a plainer link
 * for the payment strip. Both start from pricingPage(), which refuses an unusable origin, and both
 * pass their items through queryText(), so values are encoded in one place.
 */
#include "ui/growth/PricingLinks.h"

#include <QUrlQuery>
#include <cmath>

namespace corvane::PricingLinks {
namespace {

const QString kPricingPath = QStringLiteral("/pricing");
const QString kSource = QStringLiteral("macos");

std::optional<QUrl> pricingPage(const QUrl& webOrigin) {
  if (!webOrigin.isValid() || webOrigin.scheme().isEmpty() || webOrigin.host().isEmpty()) {
    return std::nullopt;
  }
  // Scheme, host and port are kept from the origin; its own path, query and fragment are replaced,
  // and a null string removes the "?" or "#" too.
  QUrl url = webOrigin;
  url.setPath(kPricingPath);
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

// The query as the address carries it: every value fully percent-encoded, so a "&", "=", "+" or
// "#" in a user name can never start another item.
QString queryText(const QList<std::pair<QString, QString>>& items) {
  QStringList parts;
  for (const auto& [name, value] : items) {
    parts.append(name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
  }
  return parts.join(QLatin1Char('&'));
}

}  // namespace

QString planLengthWord(std::optional<qint64> durationDays) {
  if (!durationDays) return QStringLiteral("month");
  // The bounds rise, so each test needs only its upper limit: 30 days fails this one and passes
  // the next, giving "month".
  if (*durationDays <= 7) return QStringLiteral("week");
  if (*durationDays <= 31) return QStringLiteral("month");
  if (*durationDays <= 100) return QStringLiteral("quarter");
  return QStringLiteral("year");
}

std::optional<QUrl> checkoutURL(const QUrl& webOrigin, const AppPlan& plan, const QString& username,
                                double tapSecondsSinceEpoch) {
  std::optional<QUrl> url = pricingPage(webOrigin);
  if (!url) return std::nullopt;
  // An integer is needed because QString::number() would print a double of this size in exponent
  // form with six digits.
  const qint64 launch = std::llround(tapSecondsSinceEpoch * 1000);
  url->setQuery(queryText({{QStringLiteral("source"), kSource},
                           {QStringLiteral("launch"), QString::number(launch)},
                           {QStringLiteral("username"), username}}),
                QUrl::StrictMode);
  url->setFragment(QStringLiteral("plan=") + planLengthWord(plan.durationDays));
  return url;
}

std::optional<QUrl> paymentStripURL(const QUrl& webOrigin, const std::optional<QString>& username) {
  std::optional<QUrl> url = pricingPage(webOrigin);
  if (!url) return std::nullopt;
  QList<std::pair<QString, QString>> items{{QStringLiteral("source"), kSource}};
  if (username) items.append({QStringLiteral("username"), *username});
  url->setQuery(queryText(items), QUrl::StrictMode);
  return url;
}

}  // namespace corvane::PricingLinks
