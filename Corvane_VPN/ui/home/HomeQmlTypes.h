#pragma once

namespace corvane {

// Registers the home screen's drawn items (ConnectButtonArtwork, ConnectedGradientText, AssetImage)
// and value types in the module "Corvane 1.0". Call once before loading a screen that uses them;
// repeated calls do nothing.
void registerHomeQmlTypes();

}  // namespace corvane
