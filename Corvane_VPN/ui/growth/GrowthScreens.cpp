/*
 * Builds the view models of the support, ticket, referral and subscription pages from one stored
 * set of services. Each create method makes a new model from the services it needs and passes it,
 * together with its page, to adoptScreenModel(), whose result it returns. The constructor
 * registers the QML type first, so it is known before a page can ask for a model.
 */
#include "ui/growth/GrowthScreens.h"

#include <QQmlEngine>

#include "session/AppVersion.h"
#include "ui/ScreenModel.h"
#include "ui/growth/ReferralViewModel.h"
#include "ui/growth/SubscriptionGradientText.h"
#include "ui/growth/SubscriptionViewModel.h"

namespace corvane {

// The static local runs its initialiser on the first call only, so further GrowthScreens objects
// do not register the type again.
void registerGrowthQmlTypes() {
  static const bool registered = [] {
    qmlRegisterType<SubscriptionGradientText>("Corvane", 1, 0, "SubscriptionGradientText");
    return true;
  }();
  Q_UNUSED(registered);
}

GrowthScreens::GrowthScreens(ScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  registerGrowthQmlTypes();
}

GrowthScreens::~GrowthScreens() = default;

SupportViewModel* GrowthScreens::createSupport(QObject* page) {
  // The unique_ptr is handed over and no copy is kept here, so a second call builds a separate
  // model.
  return adoptScreenModel(std::make_unique<SupportViewModel>(
                              services_.settings, services_.urlOpener, services_.webOrigin),
                          page);
}

SupportTicketFormModel* GrowthScreens::createReportBug(QObject* page) {
  return adoptScreenModel(std::make_unique<SupportTicketFormModel>(
                              SupportTicketFormModel::Category::bug, services_.session,
                              services_.diagnostics, appVersionDisplayString()),
                          page);
}

SupportTicketFormModel* GrowthScreens::createCustomerSupport(QObject* page) {
  // Same form model and arguments as createReportBug(), apart from the category; a new constructor
  // argument has to be added in both.
  return adoptScreenModel(std::make_unique<SupportTicketFormModel>(
                              SupportTicketFormModel::Category::support, services_.session,
                              services_.diagnostics, appVersionDisplayString()),
                          page);
}

ReferralViewModel* GrowthScreens::createReferral(QObject* page) {
  return adoptScreenModel(
      std::make_unique<ReferralViewModel>(services_.session, services_.settings,
                                          services_.clipboard, services_.share, services_.delay),
      page);
}

SubscriptionViewModel* GrowthScreens::createSubscription(QObject* page) {
  return adoptScreenModel(std::make_unique<SubscriptionViewModel>(
                              services_.session, services_.settings, services_.urlOpener,
                              services_.clock, services_.webOrigin, services_.delay),
                          page);
}

}  // namespace corvane
