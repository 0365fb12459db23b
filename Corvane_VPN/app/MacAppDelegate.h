#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QQuickView;

namespace corvane {

// Owns the application's long-lived objects for the life of the process.
class MacAppDelegate final : public QObject {
  Q_OBJECT
 public:
  explicit MacAppDelegate(QObject* parent = nullptr);
  ~MacAppDelegate() override;
  Q_DISABLE_COPY_MOVE(MacAppDelegate)

  void applicationDidFinishLaunching();
  QQuickView* popover() const;

 private:
  std::unique_ptr<QQuickView> popover_;
};

}  // namespace corvane
