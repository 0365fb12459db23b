/*
 * Builds one view model per page visit from a single bundle of screen services held in services_.
 * Each creator wires the model to the services it needs and passes it to adoptScreenModel with the
 * page or card that shows it. The models built here from the session share that one session, which
 * is what keeps separate cards and forms in step. Pull to refresh and settings need extra wiring:
 * a bootstrap callback for the first, a close request for the second.
 */
#include "ui/account/AccountScreens.h"

#include <memory>

#include "session/AppSession.h"
#include "support/BuildConfig.h"
#include "ui/ScreenModel.h"
#include "ui/UiTheme.h"

namespace corvane {

namespace {

// A refresh succeeds when the bootstrap left an answer and no error behind.
QCoro::Task<bool> refreshThroughBootstrap(AppSession* session) {
  co_await session->bootstrapDevice();
  // Both checks are needed: an answer that sits beside an error counts as a failed refresh.
  co_return !session->bootstrapError() && session->bootstrap().has_value();
}

}  // namespace

AccountScreens::AccountScreens(ScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

AccountScreens::~AccountScreens() = default;

MePullRefreshController* AccountScreens::createMePull(QObject* page) {
  AppSession* session = &services_.session;
  // Captures the session pointer and not this object, so the callback depends only on the session
  // staying alive.
  auto refresh = [session] { return refreshThroughBootstrap(session); };
  // The colour is the same for every language, so a temporary theme without settings is enough to
  // read it.
  return adoptScreenModel(std::make_unique<MePullRefreshController>(
                              std::move(refresh), services_.delay, UiTheme().secondaryText()),
                          page);
}

ProfileSummaryModel* AccountScreens::createProfileSummary(QObject* card) {
  return adoptScreenModel(
      std::make_unique<ProfileSummaryModel>(services_.session, services_.scenePhase), card);
}

BoundDevicesModel* AccountScreens::createBoundDevices(QObject* card) {
  return adoptScreenModel(std::make_unique<BoundDevicesModel>(services_.session), card);
}

AuthFormModel* AccountScreens::createAuthForm(QObject* page, bool signUp,
                                              const QString& purchasePrompt) {
  const auto mode = signUp ? AuthFormModel::Mode::signUp : AuthFormModel::Mode::signIn;
  return adoptScreenModel(std::make_unique<AuthFormModel>(services_.session, mode, purchasePrompt),
                          page);
}

PasswordRecoveryModel* AccountScreens::createPasswordRecovery(QObject* page) {
  return adoptScreenModel(std::make_unique<PasswordRecoveryModel>(services_.session), page);
}

SettingsViewModel* AccountScreens::createSettings(QObject* page) {
  auto model = std::make_unique<SettingsViewModel>(SettingsViewModel::Dependencies{
      services_.settings, services_.session, services_.urlOpener, services_.clipboard,
      services_.delay, services_.webOrigin, QString::fromUtf8(build::kAppVersion),
      QString::fromUtf8(build::kBuildNumber)});
  // Queued: closing destroys the page and its model, which must not happen while it emits.
  const Navigator navigator = services_.navigator;
  // Connected while the model is still held here, since the pointer is moved away below. The
  // handler uses its own copy of the navigator, so it needs nothing from the page that is closing.
  connect(
      model.get(), &SettingsViewModel::closeRequested, this,
      [navigator] {
        // The callback may be unset, in which case a close request does nothing.
        if (navigator.closeSettings) navigator.closeSettings();
      },
      Qt::QueuedConnection);
  return adoptScreenModel(std::move(model), page);
}

ChangePasswordViewModel* AccountScreens::createChangePassword(QObject* page) {
  return adoptScreenModel(std::make_unique<ChangePasswordViewModel>(services_.session), page);
}

DeleteAccountViewModel* AccountScreens::createDeleteAccount(QObject* page) {
  return adoptScreenModel(std::make_unique<DeleteAccountViewModel>(services_.session), page);
}

}  // namespace corvane
