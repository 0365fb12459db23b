#pragma once

#include <functional>

#include "ui/home/AppTab.h"

namespace corvane {

// What a screen may ask of the popover beyond its own stack. The root view's model answers; tests
// record. Every function may be called at any time on the GUI thread.
struct Navigator {
  // Selects a tab as a click on the tab bar does (the consent guard applies).
  std::function<void(AppTab)> selectTab;
  std::function<void()> openSettings;
  // Closes the whole settings screen, whatever is pushed on it.
  std::function<void()> closeSettings;
  // Opens the data-collection consent sheet.
  std::function<void()> requestVPNDataConsent;
};

}  // namespace corvane
