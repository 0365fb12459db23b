/*
 * Presents referral rewards as list rows and tells the view how they changed. setItems() compares
 * the new list with the held one to choose between inserting and resetting; data() builds texts on
 * request from the stored items, which is why retranslate() has only to announce a change.
 */
#include "ui/growth/ReferralHistoryModel.h"

#include "l10n/AppLanguage.h"
#include "ui/growth/ReferralFigures.h"

namespace corvane {

ReferralHistoryModel::ReferralHistoryModel(QByteArray timeZoneID, QObject* parent)
    : QAbstractListModel(parent), timeZoneID_(std::move(timeZoneID)) {}

ReferralHistoryModel::~ReferralHistoryModel() = default;

void ReferralHistoryModel::setItems(const QList<ReferralHistoryItem>& items) {
  // An equal list stops here, so a session change that leaves the history alone does not disturb
  // the view.
  if (items == items_) return;
  const qsizetype held = items_.size();
  // The size test comes first so that std::equal never reads past the new list. With 20 rows held
  // and 40 given, rows 20 to 39 are inserted; an empty model counts as a prefix too and inserts
  // from row 0.
  const bool grows = items.size() > held && std::equal(items_.begin(), items_.end(), items.begin());
  if (grows) {
    beginInsertRows(QModelIndex(), static_cast<int>(held), static_cast<int>(items.size() - 1));
    items_ = items;
    endInsertRows();
  } else {
    beginResetModel();
    items_ = items;
    endResetModel();
  }
  emit countChanged();
}

void ReferralHistoryModel::retranslate() {
  // An empty model has no last row to name, as index(-1) would be invalid.
  if (items_.isEmpty()) return;
  emit dataChanged(index(0), index(count() - 1));
}

int ReferralHistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant ReferralHistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const ReferralHistoryRow row =
      ReferralFigures::historyRow(items_[index.row()], currentAppLanguage(), timeZoneID_);
  switch (role) {
    case rewardIDRole:
      return row.rewardID;
    case symbolRole:
      return row.symbol;
    case dateTextRole:
      return row.dateText;
    case kindTextRole:
      return row.kindText;
    case amountTextRole:
      return row.amountText;
    case isReversedRole:
      return row.isReversed;
    default:
      return {};
  }
}

QHash<int, QByteArray> ReferralHistoryModel::roleNames() const {
  return {{rewardIDRole, "rewardID"},     {symbolRole, "symbol"},
          {dateTextRole, "dateText"},     {kindTextRole, "kindText"},
          {amountTextRole, "amountText"}, {isReversedRole, "isReversed"}};
}

}  // namespace corvane
