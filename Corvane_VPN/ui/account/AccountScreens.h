#pragma once

#include <QObject>
#include <QString>

#include "ui/ScreenServices.h"
#include "ui/account/AuthFormModel.h"
#include "ui/account/BoundDevicesModel.h"
#include "ui/account/ChangePasswordViewModel.h"
#include "ui/account/DeleteAccountViewModel.h"
#include "ui/account/MePullRefreshController.h"
#include "ui/account/PasswordRecoveryModel.h"
#include "ui/account/ProfileSummaryModel.h"
#include "ui/account/SettingsViewModel.h"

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

  // The Me screen's pull to refresh; a refresh re-runs the device bootstrap.
  Q_INVOKABLE corvane::MePullRefreshController* createMePull(QObject* page);
  // The Me screen's cards, one model per card: a rebuilt card starts afresh.
  Q_INVOKABLE corvane::ProfileSummaryModel* createProfileSummary(QObject* card);
  Q_INVOKABLE corvane::BoundDevicesModel* createBoundDevices(QObject* card);
  // The sign-in (or sign-up) form; `purchasePrompt` is shown under the title when not empty.
  Q_INVOKABLE corvane::AuthFormModel* createAuthForm(QObject* page, bool signUp,
                                                     const QString& purchasePrompt);
  Q_INVOKABLE corvane::PasswordRecoveryModel* createPasswordRecovery(QObject* page);
  // The settings screen's root page; its close requests close the whole settings screen.
  Q_INVOKABLE corvane::SettingsViewModel* createSettings(QObject* page);
  Q_INVOKABLE corvane::ChangePasswordViewModel* createChangePassword(QObject* page);
  Q_INVOKABLE corvane::DeleteAccountViewModel* createDeleteAccount(QObject* page);

 private:
  ScreenServices services_;
};

}  // namespace corvane
