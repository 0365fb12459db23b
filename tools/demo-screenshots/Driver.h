#pragma once

#include <QImage>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "MemorySecretStore.h"
#include "app/MacAppState.h"
#include "tunnel/VPNConnectionStatus.h"

namespace corvane::shots {

// The running application of one shot, acted on by object names.
class Driver final {
 public:
  Driver(QQuickView& view, QUrl backend, MacAppState& state, MemorySecretStore& keyring);

  MacAppState& state() const { return state_; }
  MemorySecretStore& keyring() const { return keyring_; }

  // Waits until the tunnel reports `status`.
  void waitStatus(VPNConnectionStatus status);

  // Set by capture(): the shot's picture, taken before its steps ended.
  std::optional<QImage> picture;

  // The visible item named `objectName`, sheets and alerts included; null when there is none.
  QQuickItem* find(const QString& objectName) const;

  // Waits until `condition` holds, looking every `pollMs`; fails the shot naming `what`
  // otherwise.
  void waitUntil(const std::function<bool()>& condition, const QString& what, int pollMs = 20);

  void waitVisible(const QString& objectName);

  void waitGone(const QString& objectName);

  // Waits until the named item's text matches `pattern`.
  void waitText(const QString& objectName, const QString& pattern);

  // Clicks the centre of the named item once it shows.
  void click(const QString& objectName);

  // Types `text` into the named field, key by key, once it shows.
  void type(const QString& objectName, const QString& text);

  // Drags the mouse from the top of the tab's content (below the settings button) `dy` pixels
  // down and releases it.
  void dragDown(int dy);

  // Takes the shot's picture after `ms`, for a state that passes before the steps could end.
  void capture(int ms);

  // Takes the shot's picture at once, from the items as they are: for a state that ends before
  // the event loop turns again, from inside the signal of the app that brings it about.
  void captureNow();

  // Takes the shot's picture as soon as `condition` holds, for a state that lasts a moment: the
  // window is drawn from the items as they are when the condition is seen.
  void captureWhen(const std::function<bool()>& condition, const QString& what);

  // Posts `body` to the backend as another device would and returns the HTTP status; fails the
  // shot when no answer comes.
  int post(const QString& path, const QJsonObject& body);

  // Scrolls the named Flickable (or the first one inside the named item) to its end.
  void scrollToEnd(const QString& objectName);

 private:
  static QQuickItem* flickableIn(QQuickItem* item);

  QQuickView& view_;
  QUrl backend_;
  MacAppState& state_;
  MemorySecretStore& keyring_;
  QNetworkAccessManager network_;
};

}  // namespace corvane::shots
