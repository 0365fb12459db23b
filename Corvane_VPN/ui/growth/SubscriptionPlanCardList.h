#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

namespace corvane {

// The plan cards of the subscription screen for a Repeater, one row per card with the card's
// keys as roles (SubscriptionViewModel::cards()). Given the cards after every change, it keeps
// its rows while the same plans are shown in the same order and announces only the values that
// changed, so every card keeps its delegate and a change such as the pressed look animates there;
// any other list replaces the rows.
class SubscriptionPlanCardList final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  explicit SubscriptionPlanCardList(QObject* parent = nullptr);
  ~SubscriptionPlanCardList() override;
  Q_DISABLE_COPY_MOVE(SubscriptionPlanCardList)

  // Each card is a map of the keys in roleNames(); the rows are matched by "code".
  void setCards(const QVariantList& cards);

  int count() const { return static_cast<int>(cards_.size()); }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  QList<QVariantMap> cards_;
};

}  // namespace corvane
