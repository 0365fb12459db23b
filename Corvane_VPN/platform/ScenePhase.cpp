/*
 * Turns application state and window signals into one active flag: each signal leads to update(),
 * which recomputes the flag from scratch, and setActive() drops results that change nothing.
 */
#include "platform/ScenePhase.h"

#include <QGuiApplication>
#include <QWindow>

namespace corvane {

void ScenePhase::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  emit activeChanged(active);
}

ApplicationScenePhase::ApplicationScenePhase(QWindow* popover, QObject* parent)
    : ScenePhase(false, parent) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this] { update(); });
  }
  setWindow(popover);
}

void ApplicationScenePhase::setWindow(QWindow* popover) {
  // Otherwise the previous window would keep triggering updates. On the first call both
  // connections are still empty, and disconnecting them does nothing.
  disconnect(activeConnection_);
  disconnect(visibleConnection_);
  window_ = popover;
  if (popover) {
    activeConnection_ = connect(popover, &QWindow::activeChanged, this, [this] { update(); });
    visibleConnection_ = connect(popover, &QWindow::visibleChanged, this, [this] { update(); });
  }
  update();
}

void ApplicationScenePhase::update() {
  const bool applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
  // The QPointer also becomes null when the window is destroyed, not only when none was set.
  if (!window_) {
    setActive(applicationActive);
    return;
  }
  setActive(applicationActive && window_->isVisible() && window_->isActive());
}

}  // namespace corvane
