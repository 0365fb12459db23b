#pragma once

#include <QUrl>

#include "ui/Navigator.h"

namespace corvane {

class AlertCenter;
class AppSession;
class AppSettings;
class Clipboard;
class Clock;
class Delay;
class DiagnosticsLog;
class Preferences;
class RouteStore;
class ScenePhase;
class ShareService;
class UrlOpener;
class VPNController;

// Everything the screen factories may hand to the view models they build. Every reference
// outlives every screen.
struct ScreenServices {
  AppSettings& settings;
  AppSession& session;
  VPNController& vpn;
  RouteStore& routes;
  const DiagnosticsLog& diagnostics;
  Preferences& preferences;
  const Clock& clock;
  ScenePhase& scenePhase;
  UrlOpener& urlOpener;
  Clipboard& clipboard;
  ShareService& share;
  // The short waits of screens (feedback ticks, pressed looks, pauses).
  Delay& delay;
  AlertCenter& alerts;
  Navigator navigator;
  // The maker's web host: pricing, privacy, terms and download pages live under it.
  QUrl webOrigin;
};

}  // namespace corvane
