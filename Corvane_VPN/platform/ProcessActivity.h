#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace corvane {

// Keeps the process running while it has no window. Reasons are kept for diagnostics.
class ProcessActivity {
 public:
  // Ends its activity when destroyed, or earlier through ProcessActivity::endActivity.
  class Token {
   public:
    virtual ~Token() = default;
  };

  virtual ~ProcessActivity() = default;

  // From now on the process does not end when its last window closes; there is no way back.
  virtual void disableAutomaticTermination(const QString& reason) = 0;
  // Begins an activity that keeps the process alive until the token is ended.
  virtual std::unique_ptr<Token> beginActivity(const QString& reason) = 0;
  virtual void endActivity(std::unique_ptr<Token> token) = 0;

  // The reasons of the activities that have begun and not ended, oldest first.
  virtual QStringList activeReasons() const = 0;
  // The reason automatic termination was disabled with; empty while it is enabled.
  virtual QString automaticTerminationReason() const = 0;
};

}  // namespace corvane
