#include "ui/account/AccountScreens.h"

namespace corvane {

AccountScreens::AccountScreens(ScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

AccountScreens::~AccountScreens() = default;

}  // namespace corvane
