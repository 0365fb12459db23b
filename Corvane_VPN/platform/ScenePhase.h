#pragma once

#include <QObject>
#include <QPointer>

class QWindow;

namespace corvane {

// Whether the interface is in front of the user ("active") or not. The root view acts only on
// the change to active. This base holds the state; ApplicationScenePhase drives it from the
// desktop, tests drive it with setActive.
class ScenePhase : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
 public:
  explicit ScenePhase(bool active = false, QObject* parent = nullptr)
      : QObject(parent), active_(active) {}
  ~ScenePhase() override = default;

  bool isActive() const { return active_; }
  // Emits activeChanged only for a real change.
  void setActive(bool active);

 signals:
  void activeChanged(bool active);

 private:
  bool active_;
};

// Active while the application is the active one and the popover window is shown with the
// keyboard focus; without a window, the application state alone decides.
class ApplicationScenePhase final : public ScenePhase {
  Q_OBJECT
 public:
  explicit ApplicationScenePhase(QWindow* popover = nullptr, QObject* parent = nullptr);
  Q_DISABLE_COPY_MOVE(ApplicationScenePhase)

  // Follows `popover` from now on instead of the previous window.
  void setWindow(QWindow* popover);

 private:
  void update();

  QPointer<QWindow> window_;
  QMetaObject::Connection activeConnection_;
  QMetaObject::Connection visibleConnection_;
};

}  // namespace corvane
