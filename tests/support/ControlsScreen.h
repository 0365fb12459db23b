#pragma once

#include "support/QmlScreen.h"
#include "ui/AlertCenter.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"

namespace corvane::test {

// An offscreen QmlScreen whose engine knows the theme and the alert centre by the singleton names
// the shared controls import: enough to load a control or a row on its own.
struct ControlsScreen {
  ControlsScreen() {
    QmlSingletons::expose(screen.engine(), "Theme", &theme);
    QmlSingletons::expose(screen.engine(), "Alerts", &alerts);
  }
  Q_DISABLE_COPY_MOVE(ControlsScreen)

  UiTheme theme;
  AlertCenter alerts;
  QmlScreen screen;
};

}  // namespace corvane::test
