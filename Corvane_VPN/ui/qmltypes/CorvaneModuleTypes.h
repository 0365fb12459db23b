#pragma once

#include <QtQml/qqmlregistration.h>

#include "app/AppSettings.h"
#include "app/MacAppUpdateManager.h"
#include "app/Translator.h"
#include "platform/ScenePhase.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "tunnel/VPNController.h"
#include "ui/AlertCenter.h"
#include "ui/FramePresented.h"
#include "ui/UiTheme.h"
#include "ui/account/AccountScreens.h"
#include "ui/growth/GrowthScreens.h"
#include "ui/growth/SubscriptionGradientText.h"
#include "ui/home/AssetImage.h"
#include "ui/home/ConnectButtonArtwork.h"
#include "ui/home/ConnectedGradientText.h"
#include "ui/home/ContentViewModel.h"
#include "ui/home/HomeScreens.h"

// The module "Corvane 1.0" as the QML tools see it. The product registers these objects at run
// time, per engine (QmlScreens::prepareEngine and exposeModels, registerHomeQmlTypes,
// registerGrowthQmlTypes), which qmllint cannot see; these declarations give it the same names
// with their types, so that it can check every property and method a screen uses. Built only
// into the description the tools read, never into the product: the `create` functions are
// declared and never defined.
//
// A singleton or drawn item registered there is added here too.
namespace corvane::qmltypes {

struct ThemeSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::UiTheme)
  QML_NAMED_ELEMENT(Theme)
  QML_SINGLETON
 public:
  static corvane::UiTheme* create(QQmlEngine* engine, QJSEngine* js);
};

struct SettingsSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::AppSettings)
  QML_NAMED_ELEMENT(Settings)
  QML_SINGLETON
 public:
  static corvane::AppSettings* create(QQmlEngine* engine, QJSEngine* js);
};

struct TranslatorSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::Translator)
  QML_NAMED_ELEMENT(Translator)
  QML_SINGLETON
 public:
  static corvane::Translator* create(QQmlEngine* engine, QJSEngine* js);
};

struct VPNSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::VPNController)
  QML_NAMED_ELEMENT(VPN)
  QML_SINGLETON
 public:
  static corvane::VPNController* create(QQmlEngine* engine, QJSEngine* js);
};

struct RoutesSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::RouteStore)
  QML_NAMED_ELEMENT(Routes)
  QML_SINGLETON
 public:
  static corvane::RouteStore* create(QQmlEngine* engine, QJSEngine* js);
};

struct SessionSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::AppSession)
  QML_NAMED_ELEMENT(Session)
  QML_SINGLETON
 public:
  static corvane::AppSession* create(QQmlEngine* engine, QJSEngine* js);
};

struct UpdatesSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::MacAppUpdateManager)
  QML_NAMED_ELEMENT(Updates)
  QML_SINGLETON
 public:
  static corvane::MacAppUpdateManager* create(QQmlEngine* engine, QJSEngine* js);
};

struct ScenePhaseSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::ScenePhase)
  QML_NAMED_ELEMENT(ScenePhase)
  QML_SINGLETON
 public:
  static corvane::ScenePhase* create(QQmlEngine* engine, QJSEngine* js);
};

struct ContentSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::ContentViewModel)
  QML_NAMED_ELEMENT(Content)
  QML_SINGLETON
 public:
  static corvane::ContentViewModel* create(QQmlEngine* engine, QJSEngine* js);
};

struct AlertsSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::AlertCenter)
  QML_NAMED_ELEMENT(Alerts)
  QML_SINGLETON
 public:
  static corvane::AlertCenter* create(QQmlEngine* engine, QJSEngine* js);
};

struct HomeScreensSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::HomeScreens)
  QML_NAMED_ELEMENT(HomeScreens)
  QML_SINGLETON
 public:
  static corvane::HomeScreens* create(QQmlEngine* engine, QJSEngine* js);
};

struct AccountScreensSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::AccountScreens)
  QML_NAMED_ELEMENT(AccountScreens)
  QML_SINGLETON
 public:
  static corvane::AccountScreens* create(QQmlEngine* engine, QJSEngine* js);
};

struct GrowthScreensSingleton {
  Q_GADGET
  QML_FOREIGN(corvane::GrowthScreens)
  QML_NAMED_ELEMENT(GrowthScreens)
  QML_SINGLETON
 public:
  static corvane::GrowthScreens* create(QQmlEngine* engine, QJSEngine* js);
};

struct ConnectButtonArtworkItem {
  Q_GADGET
  QML_FOREIGN(corvane::ConnectButtonArtwork)
  QML_NAMED_ELEMENT(ConnectButtonArtwork)
};

struct ConnectedGradientTextItem {
  Q_GADGET
  QML_FOREIGN(corvane::ConnectedGradientText)
  QML_NAMED_ELEMENT(ConnectedGradientText)
};

struct SubscriptionGradientTextItem {
  Q_GADGET
  QML_FOREIGN(corvane::SubscriptionGradientText)
  QML_NAMED_ELEMENT(SubscriptionGradientText)
};

struct AssetImageItem {
  Q_GADGET
  QML_FOREIGN(corvane::AssetImage)
  QML_NAMED_ELEMENT(AssetImage)
};

struct FramePresentedObject {
  Q_GADGET
  QML_FOREIGN(corvane::FramePresented)
  QML_NAMED_ELEMENT(FramePresented)
};

}  // namespace corvane::qmltypes
