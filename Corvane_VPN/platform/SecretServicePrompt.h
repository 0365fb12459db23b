#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QObject>
#include <QVariant>
#include <optional>

namespace corvane {

// One prompt object of the Secret Service (org.freedesktop.Secret.Prompt), run to its end. A
// service answers some calls with a prompt instead of a result; the call takes effect only once
// the prompt has been run and has completed. Whether a prompt shows anything to the user is the
// service's choice: callers run only prompts that are known to complete on their own.
class SecretServicePrompt final : public QObject {
  Q_OBJECT

 public:
  SecretServicePrompt(QDBusConnection bus, QDBusObjectPath path);
  ~SecretServicePrompt() override;
  Q_DISABLE_COPY_MOVE(SecretServicePrompt)

  // Runs the prompt and waits for its Completed signal until `deadline`. The prompt's result
  // (what the prompted call would have returned) once it completed; empty after logging when it
  // was dismissed, failed, did not complete in time or was abandoned, in which case it has been
  // dismissed. The object must outlive the task.
  QCoro::Task<std::optional<QVariant>> run(QDeadlineTimer deadline);

  // Ends a running wait soon (from the event loop) as if the deadline had passed.
  void abandon();

  // Asks the service to drop the prompt; nothing waits for the answer.
  static void dismiss(const QDBusConnection& bus, const QDBusObjectPath& path);

 signals:
  void ended();

 private slots:
  void onCompleted(bool dismissed, const QDBusVariant& result);

 private:
  struct Outcome {
    bool dismissed = false;
    QVariant result;
  };

  QDBusConnection bus_;
  QDBusObjectPath path_;
  bool connected_ = false;
  bool abandoned_ = false;
  std::optional<Outcome> outcome_;
};

}  // namespace corvane
