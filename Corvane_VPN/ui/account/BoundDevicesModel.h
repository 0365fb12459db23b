#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include "session/AccountTypes.h"

namespace corvane {

class AppSession;

// The bound-devices card of the Me screen: the account's devices as rows, and the unbind of any
// device but the current one, one at a time. The list, its loading flag and its error are the
// session's; this model keeps only which device is being unbound.
//
// Loads the list when it is made (the card comes on screen) and again whenever the sign-in state
// changes.
class BoundDevicesModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
  // "Devices bound to this account" or "Sign in to manage devices".
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  // The spinner stands in for the list only while the first load runs.
  Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY changed)
  Q_PROPERTY(bool showsEmptyText READ showsEmptyText NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString unbindingDeviceID READ unbindingDeviceID NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  enum Role {
    DeviceIDRole = Qt::UserRole + 1,
    TitleRole,         // "Current Device" or "Bound Device"
    IsCurrentRole,
    IsOnlineRole,      // true only when the backend says so
    PlatformIconRole,  // a system symbol name
    DetailLineRole,    // empty when there is none
    CanUnbindRole,     // every device but the current one
    IsUnbindingRole,
    UnbindEnabledRole,  // no load and no unbind of this device running
    UnbindTextRole,     // "Unbind" or "Unbinding"
  };

  explicit BoundDevicesModel(AppSession& session, QObject* parent = nullptr);
  ~BoundDevicesModel() override;
  Q_DISABLE_COPY_MOVE(BoundDevicesModel)

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool isSignedIn() const;
  QString subtitle() const;
  bool showsSpinner() const;
  bool showsEmptyText() const;
  QString errorText() const;
  const QString& unbindingDeviceID() const { return unbindingDeviceID_; }
  int count() const { return static_cast<int>(devices_.size()); }

  // Unbinds the device unless another unbind runs; the session reports failures and reloads.
  Q_INVOKABLE void unbind(const QString& deviceID);
  QCoro::Task<void> unbindDevice(QString deviceID);

 signals:
  void changed();

 private:
  static QCoro::Task<void> runUnbind(QPointer<BoundDevicesModel> self, AppSession* session,
                                     QString deviceID);
  void sessionChanged();
  void load();
  void setUnbindingDeviceID(const QString& deviceID);

  AppSession& session_;
  QList<BoundDevice> devices_;
  bool wasSignedIn_ = false;
  bool wasLoading_ = false;
  QString unbindingDeviceID_;
};

}  // namespace corvane
