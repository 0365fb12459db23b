#include "ui/growth/GrowthScreens.h"

#include "session/AppVersion.h"
#include "ui/ScreenModel.h"

namespace corvane {

GrowthScreens::GrowthScreens(ScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

GrowthScreens::~GrowthScreens() = default;

SupportViewModel* GrowthScreens::createSupport(QObject* page) {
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
  return adoptScreenModel(std::make_unique<SupportTicketFormModel>(
                              SupportTicketFormModel::Category::support, services_.session,
                              services_.diagnostics, appVersionDisplayString()),
                          page);
}

}  // namespace corvane
