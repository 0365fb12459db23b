/*
 * Builds the home screen's and the region picker's view models from one shared set of
 * dependencies. Each new model gets the current consent flag, is connected to later changes of it,
 * has its requests routed to the navigator, and is then handed to the page. The consent flag is
 * the only state that changes here after construction.
 */
#include "ui/home/HomeScreens.h"

#include "ui/ScreenModel.h"

namespace corvane {

HomeScreens::HomeScreens(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

HomeScreens::~HomeScreens() = default;

void HomeScreens::setHasAcceptedVPNDataConsent(bool accepted) {
  // An unchanged value stops here, so the models hear only real changes.
  if (hasConsent_ == accepted) return;
  hasConsent_ = accepted;
  emit hasAcceptedVPNDataConsentChanged(accepted);
}

HomeViewModel* HomeScreens::createHome(QObject* page) {
  auto model = std::make_unique<HomeViewModel>(deps_.vpn, deps_.routes, deps_.rights);
  model->setToggle(deps_.toggle);
  // The signal reports later changes only, so the model needs the current value set directly;
  // otherwise a model made after consent would still ask for it.
  model->setHasAcceptedVPNDataConsent(hasConsent_);
  connect(this, &HomeScreens::hasAcceptedVPNDataConsentChanged, model.get(),
          &HomeViewModel::setHasAcceptedVPNDataConsent);
  // The handlers hold their own copy of the navigator and skip a hook that was left empty.
  const Navigator navigator = deps_.navigator;
  connect(model.get(), &HomeViewModel::requestVPNDataConsent, this, [navigator] {
    if (navigator.requestVPNDataConsent) navigator.requestVPNDataConsent();
  });
  connect(model.get(), &HomeViewModel::upgradeTapped, this, [navigator] {
    if (navigator.selectTab) navigator.selectTab(AppTab::subscription);
  });
  return adoptScreenModel(std::move(model), page);
}

RegionPickerModel* HomeScreens::createRegionPicker(QObject* page) {
  auto model = std::make_unique<RegionPickerModel>(deps_.vpn, deps_.routes, deps_.rights,
                                                   deps_.diagnostics, deps_.tunnel);
  model->setHasAcceptedVPNDataConsent(hasConsent_);
  connect(this, &HomeScreens::hasAcceptedVPNDataConsentChanged, model.get(),
          &RegionPickerModel::setHasAcceptedVPNDataConsent);
  const Navigator navigator = deps_.navigator;
  connect(model.get(), &RegionPickerModel::requestVPNDataConsent, this, [navigator] {
    if (navigator.requestVPNDataConsent) navigator.requestVPNDataConsent();
  });
  connect(model.get(), &RegionPickerModel::upgradeTapped, this, [navigator] {
    if (navigator.selectTab) navigator.selectTab(AppTab::subscription);
  });
  return adoptScreenModel(std::move(model), page);
}

}  // namespace corvane
