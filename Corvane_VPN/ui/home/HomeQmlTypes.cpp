/*
 * Makes the home screen's drawn items creatable from QML and registers the geometry value type
 * with the meta-object system.
 */
#include "ui/home/HomeQmlTypes.h"

#include <QQmlEngine>

#include "ui/home/AssetImage.h"
#include "ui/home/ConnectButtonArtwork.h"
#include "ui/home/ConnectedGradientText.h"
#include "ui/home/HomeGeometry.h"
#include "ui/home/HomeViewModel.h"
#include "ui/home/RegionPickerModel.h"

namespace corvane {

void registerHomeQmlTypes() {
  // A function-local static runs its initialiser once, even with concurrent first callers, so
  // later calls skip the registrations.
  static const bool registered = [] {
    qmlRegisterType<ConnectButtonArtwork>("Corvane", 1, 0, "ConnectButtonArtwork");
    qmlRegisterType<ConnectedGradientText>("Corvane", 1, 0, "ConnectedGradientText");
    qmlRegisterType<AssetImage>("Corvane", 1, 0, "AssetImage");
    qRegisterMetaType<HomeGeometry>();
    return true;
  }();
  Q_UNUSED(registered);
}

}  // namespace corvane
