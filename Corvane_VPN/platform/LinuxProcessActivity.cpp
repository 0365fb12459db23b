/*
 * Keeps a list of running activities: a token adds itself to the shared registry when built and
 * takes itself out when destroyed, so activeReasons() lists them in the order they began. The
 * tokens do not hold the process open; the quit setting changed in disableAutomaticTermination()
 * does that.
 */
#include "platform/LinuxProcessActivity.h"

#include <QGuiApplication>

namespace corvane {

class LinuxProcessActivity::Activity final : public ProcessActivity::Token {
 public:
  Activity(std::weak_ptr<Registry> registry, QString reason)
      : registry_(std::move(registry)), reason_(std::move(reason)) {
    if (auto registry = registry_.lock()) registry->activities.append(this);
  }
  ~Activity() override {
    // The lock fails once the manager, which owns the registry, is gone, and there is then nothing
    // to remove.
    if (auto registry = registry_.lock()) registry->activities.removeOne(this);
  }
  Q_DISABLE_COPY_MOVE(Activity)

  const QString& reason() const { return reason_; }

 private:
  std::weak_ptr<Registry> registry_;
  QString reason_;
};

LinuxProcessActivity::LinuxProcessActivity() = default;

LinuxProcessActivity::~LinuxProcessActivity() = default;

void LinuxProcessActivity::disableAutomaticTermination(const QString& reason) {
  terminationReason_ = reason;
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

std::unique_ptr<ProcessActivity::Token> LinuxProcessActivity::beginActivity(const QString& reason) {
  return std::make_unique<Activity>(registry_, reason);
}

void LinuxProcessActivity::endActivity(std::unique_ptr<Token> token) { token.reset(); }

QStringList LinuxProcessActivity::activeReasons() const {
  QStringList reasons;
  for (const Activity* activity : registry_->activities) reasons.append(activity->reason());
  return reasons;
}

QString LinuxProcessActivity::automaticTerminationReason() const { return terminationReason_; }

}  // namespace corvane
