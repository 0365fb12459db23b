#pragma once

#include <QObject>

#include "ui/ScreenServices.h"
#include "ui/growth/ReferralViewModel.h"
#include "ui/growth/SubscriptionViewModel.h"
#include "ui/growth/SupportTicketFormModel.h"
#include "ui/growth/SupportViewModel.h"

namespace corvane {

// Builds the view models of the referral, subscription and support screens, one per page visit.
// QML reaches it as the singleton `GrowthScreens`; each creator takes the page that shows the
// model and returns a model owned by that page (see adoptScreenModel), e.g.
//   Q_INVOKABLE corvane::ReferralViewModel* createReferral(QObject* page);
class GrowthScreens final : public QObject {
  Q_OBJECT
 public:
  explicit GrowthScreens(ScreenServices services, QObject* parent = nullptr);
  ~GrowthScreens() override;
  Q_DISABLE_COPY_MOVE(GrowthScreens)

  const ScreenServices& services() const { return services_; }

  Q_INVOKABLE corvane::SupportViewModel* createSupport(QObject* page);
  // The bug report ("bug") and the customer-support request ("support").
  Q_INVOKABLE corvane::SupportTicketFormModel* createReportBug(QObject* page);
  Q_INVOKABLE corvane::SupportTicketFormModel* createCustomerSupport(QObject* page);
  Q_INVOKABLE corvane::ReferralViewModel* createReferral(QObject* page);
  Q_INVOKABLE corvane::SubscriptionViewModel* createSubscription(QObject* page);

 private:
  ScreenServices services_;
};

// Registers the drawn items of these screens with QML; safe to call more than once.
void registerGrowthQmlTypes();

}  // namespace corvane
