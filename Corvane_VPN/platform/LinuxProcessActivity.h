#pragma once

#include <QList>
#include <memory>

#include "platform/ProcessActivity.h"

namespace corvane {

// A desktop process ends only when asked to, once the application stops quitting on its last
// closed window; the activities only keep their reasons.
class LinuxProcessActivity final : public ProcessActivity {
 public:
  LinuxProcessActivity();
  ~LinuxProcessActivity() override;
  Q_DISABLE_COPY_MOVE(LinuxProcessActivity)

  void disableAutomaticTermination(const QString& reason) override;
  std::unique_ptr<Token> beginActivity(const QString& reason) override;
  void endActivity(std::unique_ptr<Token> token) override;
  QStringList activeReasons() const override;
  QString automaticTerminationReason() const override;

 private:
  class Activity;
  // Shared with the tokens, which may outlive this object.
  struct Registry {
    QList<const Activity*> activities;
  };
  std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
  QString terminationReason_;
};

}  // namespace corvane
