#pragma once

#include <QObject>

#include "ui/Navigator.h"
#include "ui/home/AccountRights.h"
#include "ui/home/HomeViewModel.h"
#include "ui/home/RegionPickerModel.h"

namespace corvane {

class DiagnosticsLog;
class RouteStore;
class VPNController;

// Builds the view models of the Home tab, one per visit: the home screen's when the tab is
// selected, the region picker's each time it is pushed. QML reaches it as the singleton
// `HomeScreens`; each creator takes the page that shows the model, which then owns it.
// The models follow the root view's consent flag and ask the root view (through the navigator)
// for the consent sheet and the Subscription tab.
class HomeScreens final : public QObject {
  Q_OBJECT
 public:
  // Every reference outlives this object and the models it makes.
  struct Dependencies {
    VPNController& vpn;
    RouteStore& routes;
    AccountRights rights;
    const DiagnosticsLog& diagnostics;
    RegionPickerModel::TunnelActions tunnel;
    // The root view's connect/disconnect toggle.
    HomeViewModel::Toggle toggle;
    Navigator navigator;
  };

  explicit HomeScreens(Dependencies dependencies, QObject* parent = nullptr);
  ~HomeScreens() override;
  Q_DISABLE_COPY_MOVE(HomeScreens)

  // The root view's consent flag; every model made here follows it.
  void setHasAcceptedVPNDataConsent(bool accepted);

  Q_INVOKABLE corvane::HomeViewModel* createHome(QObject* page);
  Q_INVOKABLE corvane::RegionPickerModel* createRegionPicker(QObject* page);

 signals:
  void hasAcceptedVPNDataConsentChanged(bool accepted);

 private:
  Dependencies deps_;
  bool hasConsent_ = false;
};

}  // namespace corvane
