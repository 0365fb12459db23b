#pragma once

#include <QObject>

#include "ui/ScreenServices.h"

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

 private:
  ScreenServices services_;
};

}  // namespace corvane
