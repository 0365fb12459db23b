#pragma once

#include <QObject>

#include "ui/ScreenServices.h"

namespace corvane {

// Builds the view models of the account screens (the Me tab, sign-in and recovery, settings and
// its pages), one per page visit. QML reaches it as the singleton `AccountScreens`; each creator
// takes the page that shows the model and returns a model owned by that page (see
// adoptScreenModel), e.g.
//   Q_INVOKABLE corvane::MeViewModel* createMe(QObject* page);
class AccountScreens final : public QObject {
  Q_OBJECT
 public:
  explicit AccountScreens(ScreenServices services, QObject* parent = nullptr);
  ~AccountScreens() override;
  Q_DISABLE_COPY_MOVE(AccountScreens)

  const ScreenServices& services() const { return services_; }

 private:
  ScreenServices services_;
};

}  // namespace corvane
