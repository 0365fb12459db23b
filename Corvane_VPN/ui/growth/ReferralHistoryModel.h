#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>

#include "session/AccountTypes.h"

namespace corvane {

// The reward rows of the activity section for a ListView. Given the session's list after every
// change, it appends the rows of a further page instead of resetting, so the list keeps its place
// while it grows page by page; a first page or any other change replaces the rows. Texts are made
// when the view asks for them, in the current language.
class ReferralHistoryModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    rewardIDRole = Qt::UserRole + 1,
    symbolRole,
    dateTextRole,
    kindTextRole,
    amountTextRole,
    isReversedRole,
  };

  // `timeZoneID` is an IANA zone name for the dates; empty for the device's zone.
  explicit ReferralHistoryModel(QByteArray timeZoneID = QByteArray(), QObject* parent = nullptr);
  ~ReferralHistoryModel() override;
  Q_DISABLE_COPY_MOVE(ReferralHistoryModel)

  void setItems(const QList<ReferralHistoryItem>& items);
  // The language changed: every row's texts are read again.
  void retranslate();

  int count() const { return static_cast<int>(items_.size()); }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  QByteArray timeZoneID_;
  QList<ReferralHistoryItem> items_;
};

}  // namespace corvane
