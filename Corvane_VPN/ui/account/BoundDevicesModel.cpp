/*
 * Presents the session's bound devices as a list, with the texts and flags the card around it
 * needs. The model keeps its own copy of the devices and replaces it when a session change brings
 * a different list. Loading and unbinding run through the session, and their results come back by
 * that same change signal. The only state of its own is the device ID being unbound, which drives
 * the button of that row.
 */
#include "ui/account/BoundDevicesModel.h"

#include "l10n/Localization.h"
#include "session/AppSession.h"
#include "support/Detach.h"
#include "ui/account/BoundDeviceRow.h"

namespace corvane {

// The copies taken here are the baseline that sessionChanged compares against. The first load is
// requested last and runs from the event loop.
BoundDevicesModel::BoundDevicesModel(AppSession& session, QObject* parent)
    : QAbstractListModel(parent),
      session_(session),
      devices_(session.boundDevices()),
      wasSignedIn_(session.isSignedIn()),
      wasLoading_(session.isLoadingDevices()) {
  connect(&session_, &AppSession::changed, this, &BoundDevicesModel::sessionChanged);
  load();
}

BoundDevicesModel::~BoundDevicesModel() = default;

int BoundDevicesModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(devices_.size());
}

QVariant BoundDevicesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= devices_.size()) return {};
  const BoundDevice& device = devices_.at(index.row());
  // An empty ID means no unbinding is running, so a device whose own ID is empty is not shown as
  // busy.
  const bool isUnbinding = !unbindingDeviceID_.isEmpty() && unbindingDeviceID_ == device.deviceID;
  switch (role) {
    case DeviceIDRole:
      return device.deviceID;
    case TitleRole:
      return device.current ? localized(QStringLiteral("Current Device"))
                            : localized(QStringLiteral("Bound Device"));
    case IsCurrentRole:
      return device.current;
    case IsOnlineRole:
      return device.online.value_or(false);
    case PlatformIconRole:
      return BoundDeviceRow::platformIcon(device);
    case DetailLineRole:
      return BoundDeviceRow::detailLine(device).value_or(QString());
    case CanUnbindRole:
      return !device.current;
    case IsUnbindingRole:
      return isUnbinding;
    case UnbindEnabledRole:
      // Loading disables the button in every row, while an unbinding disables only its own.
      return !session_.isLoadingDevices() && !isUnbinding;
    case UnbindTextRole:
      return isUnbinding ? localized(QStringLiteral("Unbinding"))
                         : localized(QStringLiteral("Unbind"));
    default:
      return {};
  }
}

QHash<int, QByteArray> BoundDevicesModel::roleNames() const {
  return {
      {DeviceIDRole, "deviceID"},
      {TitleRole, "title"},
      {IsCurrentRole, "isCurrent"},
      {IsOnlineRole, "isOnline"},
      {PlatformIconRole, "platformIcon"},
      {DetailLineRole, "detailLine"},
      {CanUnbindRole, "canUnbind"},
      {IsUnbindingRole, "isUnbinding"},
      {UnbindEnabledRole, "unbindEnabled"},
      {UnbindTextRole, "unbindText"},
  };
}

bool BoundDevicesModel::isSignedIn() const { return session_.isSignedIn(); }

QString BoundDevicesModel::subtitle() const {
  return isSignedIn() ? localized(QStringLiteral("Devices bound to this account"))
                      : localized(QStringLiteral("Sign in to manage devices"));
}

bool BoundDevicesModel::showsSpinner() const {
  // Needs an empty list, so a reload with rows present keeps them on screen without a spinner.
  return isSignedIn() && session_.isLoadingDevices() && devices_.isEmpty();
}

bool BoundDevicesModel::showsEmptyText() const {
  return isSignedIn() && !session_.isLoadingDevices() && devices_.isEmpty();
}

QString BoundDevicesModel::errorText() const {
  // An error left in the session is hidden while signed out, when the subtitle asks for a sign-in
  // instead.
  return isSignedIn() ? session_.devicesError().value_or(QString()) : QString();
}

void BoundDevicesModel::unbind(const QString& deviceID) { detach(unbindDevice(deviceID)); }

QCoro::Task<void> BoundDevicesModel::unbindDevice(QString deviceID) {
  return runUnbind(QPointer(this), &session_, std::move(deviceID));
}

// Static with a guarded pointer, because the card may be destroyed while the request runs. The
// model is still alive on entry, so the first uses of self need no check.
QCoro::Task<void> BoundDevicesModel::runUnbind(QPointer<BoundDevicesModel> self,
                                               AppSession* session, QString deviceID) {
  // One at a time: the flag is read and set before the first suspension.
  if (!self->unbindingDeviceID_.isEmpty()) co_return;
  self->setUnbindingDeviceID(deviceID);
  co_await session->unbindDevice(deviceID);
  // Clears the mark without looking at the outcome, so the row becomes usable again after a
  // failure too.
  if (self) self->setUnbindingDeviceID(QString());
}

void BoundDevicesModel::sessionChanged() {
  const QList<BoundDevice>& devices = session_.boundDevices();
  // A different list resets the whole model, which makes views read every role again, including
  // the enabled state. The lighter update below is therefore needed only when the list stayed the
  // same.
  if (devices != devices_) {
    beginResetModel();
    // The copy may change only between the begin and end calls, or views would read rows that no
    // longer match their count.
    devices_ = devices;
    endResetModel();
  } else if (session_.isLoadingDevices() != wasLoading_ && !devices_.isEmpty()) {
    // Of the roles, only this one depends on loading. The last row is size minus one, hence the
    // check for an empty list above.
    emit dataChanged(index(0), index(static_cast<int>(devices_.size()) - 1), {UnbindEnabledRole});
  }
  wasLoading_ = session_.isLoadingDevices();
  emit changed();
  // Runs on sign-out as well, where the queued call finds no account and loads nothing.
  if (session_.isSignedIn() != wasSignedIn_) {
    wasSignedIn_ = session_.isSignedIn();
    load();
  }
}

void BoundDevicesModel::load() {
  // Queued: the sign-in state may change in the middle of a session update.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Checked when the call runs, not when it was queued, so a sign-in undone in between
        // starts no load. Qt drops the call if the model is destroyed first.
        if (session_.isSignedIn()) detach(session_.loadDevices());
      },
      Qt::QueuedConnection);
}

void BoundDevicesModel::setUnbindingDeviceID(const QString& deviceID) {
  if (unbindingDeviceID_ == deviceID) return;
  unbindingDeviceID_ = deviceID;
  if (!devices_.isEmpty()) {
    // Covers all rows, since both the row that was marked and the one now marked may need
    // redrawing.
    emit dataChanged(index(0), index(static_cast<int>(devices_.size()) - 1),
                     {IsUnbindingRole, UnbindEnabledRole, UnbindTextRole});
  }
  emit changed();
}

}  // namespace corvane
