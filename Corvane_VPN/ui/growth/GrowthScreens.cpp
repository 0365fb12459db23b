#include "ui/growth/GrowthScreens.h"

namespace corvane {

GrowthScreens::GrowthScreens(ScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

GrowthScreens::~GrowthScreens() = default;

}  // namespace corvane
