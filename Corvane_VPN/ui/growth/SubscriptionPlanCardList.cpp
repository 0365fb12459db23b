/*
 * Holds the cards as maps and serves them to a view, with one role for each key in kKeys. setCards
 * first compares the codes: the same codes in the same order lead to a comparison value by value,
 * anything else to a model reset. The position of a key in kKeys is what ties setCards, data and
 * roleNames together.
 */
#include "ui/growth/SubscriptionPlanCardList.h"

#include <QLatin1String>
#include <algorithm>
#include <array>

namespace corvane {

namespace {

constexpr int kFirstRole = Qt::UserRole + 1;
// The spelling must match the keys of the maps given to setCards. A key missing here has no role,
// and a change in its value alone would leave the held row as it was.
constexpr std::array<const char*, 9> kKeys = {
    "code",        "name",        "showsProBadge", "priceText", "savingsText",
    "featureLine", "accentColor", "isPressed",     "isFree",
};
const QString kCodeKey = QStringLiteral("code");

QList<QVariantMap> toMaps(const QVariantList& cards) {
  QList<QVariantMap> maps;
  maps.reserve(cards.size());
  for (const QVariant& card : cards) maps.append(card.toMap());
  return maps;
}

bool sameCodes(const QList<QVariantMap>& a, const QList<QVariantMap>& b) {
  // Passing both ends makes lists of different length unequal, so the row loop in setCards can
  // index both lists alike.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const QVariantMap& x, const QVariantMap& y) {
                      return x.value(kCodeKey) == y.value(kCodeKey);
                    });
}

}  // namespace

SubscriptionPlanCardList::SubscriptionPlanCardList(QObject* parent) : QAbstractListModel(parent) {}

SubscriptionPlanCardList::~SubscriptionPlanCardList() = default;

void SubscriptionPlanCardList::setCards(const QVariantList& cards) {
  QList<QVariantMap> next = toMaps(cards);
  if (!sameCodes(cards_, next)) {
    const bool countChanges = next.size() != cards_.size();
    beginResetModel();
    cards_ = std::move(next);
    endResetModel();
    if (countChanges) emit countChanged();
    return;
  }
  for (int row = 0; row < count(); ++row) {
    QList<int> roles;
    for (int i = 0; i < static_cast<int>(kKeys.size()); ++i) {
      const QString key = QLatin1String(kKeys[i]);
      if (cards_[row].value(key) != next[row].value(key)) roles.append(kFirstRole + i);
    }
    if (roles.isEmpty()) continue;
    // The row is stored before the signal goes out, because a view reads the new values back
    // through data() while handling it.
    cards_[row] = std::move(next[row]);
    emit dataChanged(index(row), index(row), roles);
  }
}

int SubscriptionPlanCardList::rowCount(const QModelIndex& parent) const {
  // A flat list: rows have no children, so a valid parent has none to count.
  return parent.isValid() ? 0 : count();
}

QVariant SubscriptionPlanCardList::data(const QModelIndex& index, int role) const {
  const int key = role - kFirstRole;
  if (!index.isValid() || index.row() >= count() || key < 0 ||
      key >= static_cast<int>(kKeys.size())) {
    return {};
  }
  return cards_[index.row()].value(QLatin1String(kKeys[key]));
}

QHash<int, QByteArray> SubscriptionPlanCardList::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < static_cast<int>(kKeys.size()); ++i) names.insert(kFirstRole + i, kKeys[i]);
  return names;
}

}  // namespace corvane
