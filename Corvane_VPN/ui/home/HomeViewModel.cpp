/*
 * Relays change signals from the tunnel controller, the route store and the account rights as one
 * changed() signal, after which QML rereads the properties. Only the consent, press, alert and
 * picker flags are stored here. A connect tap passes its checks in connectTapped() and then
 * continues in runToggle(), a detached coroutine that may outlast this object.
 */
#include "ui/home/HomeViewModel.h"

#include <QMetaEnum>

#include "l10n/Localization.h"
#include "routes/RouteStore.h"
#include "support/Detach.h"
#include "tunnel/VPNController.h"
#include "ui/home/LatencyColor.h"
#include "ui/home/WaitAtLeast.h"

namespace corvane {

HomeViewModel::HomeViewModel(VPNController& vpn, RouteStore& routes, AccountRights rights,
                             QObject* parent)
    : QObject(parent), vpn_(vpn), routes_(routes), rights_(std::move(rights)) {
  QObject::connect(&vpn_, &VPNController::changed, this, &HomeViewModel::changed);
  QObject::connect(&routes_, &RouteStore::changed, this, &HomeViewModel::changed);
  if (rights_.notifier) {
    // The string-based connect looks changed() up by name at run time, so it relies on the
    // notifier having a signal with exactly that signature.
    QObject::connect(rights_.notifier.data(), SIGNAL(changed()), this, SIGNAL(changed()));
  }
}

HomeViewModel::~HomeViewModel() = default;

VPNConnectionStatus HomeViewModel::status() const { return vpn_.status(); }
bool HomeViewModel::isBusy() const { return vpn_.isBusy(); }

QString HomeViewModel::statusName() const {
  const QMetaEnum meta = QMetaEnum::fromType<VPNConnectionStatus>();
  return QString::fromLatin1(meta.valueToKey(static_cast<int>(status())));
}

void HomeViewModel::setHasAcceptedVPNDataConsent(bool accepted) {
  if (hasConsent_ == accepted) return;
  hasConsent_ = accepted;
  emit changed();
}

void HomeViewModel::setShowDataExhaustedAlert(bool show) {
  if (showAlert_ == show) return;
  showAlert_ = show;
  emit changed();
}

void HomeViewModel::setShowRegionPicker(bool show) {
  if (showPicker_ == show) return;
  showPicker_ = show;
  emit changed();
}

void HomeViewModel::setAnimateButton(bool animate) {
  if (animateButton_ == animate) return;
  animateButton_ = animate;
  emit changed();
}

bool HomeViewModel::isManualSelection() const {
  return routes_.selectionMode() == RouteSelectionMode::manual;
}

QString HomeViewModel::routeName() const { return routes_.selectedRoute().displayName; }
QString HomeViewModel::latencyText() const { return routes_.selectedLatencyText(); }
QColor HomeViewModel::latencyColor() const {
  // The invalid colour is the fallback for an untested route and tells QML to use its theme
  // colour.
  return corvane::latencyColor(routes_.selectedRoute(), QColor());
}

QString HomeViewModel::subtitle() const { return subtitle(routes_.selectionMode(), routeName()); }

QString HomeViewModel::subtitle(RouteSelectionMode mode, const QString& routeName) {
  const QString prefix = mode == RouteSelectionMode::manual
                             ? localized(QStringLiteral("Manual"))
                             : localized(QStringLiteral("Auto best"));
  return prefix + QStringLiteral(" \u00B7 ") + routeName;
}

void HomeViewModel::connectTapped() {
  if (!hasConsent_) {
    emit requestVPNDataConsent();
    return;
  }
  // The press flag is not tested here, so a tap during the release delay is accepted once the
  // controller is idle.
  if (vpn_.isBusy()) return;
  setAnimateButton(true);
  // The plan is checked only when not connected, so a user with a used-up plan can still
  // disconnect. An empty isPlanExhausted callback counts as not exhausted.
  if (vpn_.status() != VPNConnectionStatus::connected && rights_.isPlanExhausted &&
      rights_.isPlanExhausted()) {
    setAnimateButton(false);
    setShowDataExhaustedAlert(true);
    return;
  }
  // The coroutine gets a guarded pointer and its own copy of the toggle, so it needs nothing from
  // this object while suspended.
  detach(runToggle(QPointer<HomeViewModel>(this), toggle_));
}

QCoro::Task<void> HomeViewModel::runToggle(QPointer<HomeViewModel> self, Toggle toggle) {
  if (toggle) co_await toggle();
  // The release delay starts after the toggle has finished, so the button stays pressed for the
  // toggle's whole duration plus the wait.
  co_await waitAtLeast(kReleaseDelay, self.data());
  // The page may have closed during either wait, which leaves the guarded pointer null.
  if (self) self->setAnimateButton(false);
}

void HomeViewModel::regionTapped() {
  if (hasConsent_) {
    setShowRegionPicker(true);
  } else {
    emit requestVPNDataConsent();
  }
}

void HomeViewModel::upgradeChosen() {
  setShowDataExhaustedAlert(false);
  emit upgradeTapped();
}

}  // namespace corvane
