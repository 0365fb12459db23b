/*
 * Runs one Secret Service prompt as a coroutine and turns its end into a single optional value.
 * run() subscribes to the Completed signal, calls Prompt, then waits for ended(), which both
 * onCompleted() and abandon() emit. What decides the result is outcome_, set only by
 * onCompleted(); a wake-up without it counts as a failure and sends Dismiss.
 */
#include "platform/SecretServicePrompt.h"

#include <QCoroDBus>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <chrono>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcSecretPrompt, "com.velmora.corvane.secrets")

constexpr const char* kServiceName = "org.freedesktop.secrets";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";

std::chrono::milliseconds remainingTime(const QDeadlineTimer& deadline) {
  return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
}

}  // namespace

SecretServicePrompt::SecretServicePrompt(QDBusConnection bus, QDBusObjectPath path)
    : bus_(std::move(bus)), path_(std::move(path)) {}

SecretServicePrompt::~SecretServicePrompt() {
  if (connected_) {
    bus_.disconnect(QString::fromLatin1(kServiceName), path_.path(),
                    QString::fromLatin1(kPromptInterface), QStringLiteral("Completed"), this,
                    SLOT(onCompleted(bool, QDBusVariant)));
  }
}

QCoro::Task<std::optional<QVariant>> SecretServicePrompt::run(QDeadlineTimer deadline) {
  // Listening starts before the prompt does: a service may signal its completion before it
  // answers the Prompt call.
  connected_ = bus_.connect(QString::fromLatin1(kServiceName), path_.path(),
                            QString::fromLatin1(kPromptInterface), QStringLiteral("Completed"),
                            this, SLOT(onCompleted(bool, QDBusVariant)));
  if (!connected_) {
    qCWarning(lcSecretPrompt) << "running a prompt failed: its signal cannot be received";
    dismiss(bus_, path_);
    co_return std::nullopt;
  }
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kServiceName), path_.path(), QString::fromLatin1(kPromptInterface),
      QStringLiteral("Prompt"));
  // No window to attach a dialog to.
  message << QString();
  // An expired deadline leaves 0 ms, raised here to 1: the call still goes out but has almost no
  // time to be answered.
  const QDBusPendingCall call = bus_.asyncCall(
      message, static_cast<int>(std::max<qint64>(remainingTime(deadline).count(), 1)));
  const QDBusMessage reply = co_await call;
  if (reply.type() != QDBusMessage::ReplyMessage) {
    qCWarning(lcSecretPrompt) << "running a prompt failed:" << reply.errorName()
                              << reply.errorMessage();
    dismiss(bus_, path_);
    co_return std::nullopt;
  }
  // Completed or abandon() may have come while the reply was awaited, and their ended() would then
  // have passed unheard; the stored flags catch that before a wait begins.
  if (!outcome_ && !abandoned_ && !deadline.hasExpired()) {
    const std::chrono::milliseconds wait = remainingTime(deadline);
    co_await qCoro(this, &SecretServicePrompt::ended, wait);
  }
  // Timeout and abandonment both land here, while an outcome that did arrive still counts after
  // abandon().
  if (!outcome_) {
    qCWarning(lcSecretPrompt) << "running a prompt failed: it did not complete in time";
    dismiss(bus_, path_);
    co_return std::nullopt;
  }
  // No Dismiss is sent: the service has already ended this prompt.
  if (outcome_->dismissed) {
    qCWarning(lcSecretPrompt) << "running a prompt failed: it was dismissed";
    co_return std::nullopt;
  }
  co_return outcome_->result;
}

void SecretServicePrompt::abandon() {
  abandoned_ = true;
  // Queued, so run() resumes from the event loop and not inside the caller's stack.
  QMetaObject::invokeMethod(this, &SecretServicePrompt::ended, Qt::QueuedConnection);
}

void SecretServicePrompt::dismiss(const QDBusConnection& bus, const QDBusObjectPath& path) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kServiceName), path.path(), QString::fromLatin1(kPromptInterface),
      QStringLiteral("Dismiss"));
  // A service that has gone is not started again just to drop its prompt.
  message.setAutoStartService(false);
  bus.send(message);
}

void SecretServicePrompt::onCompleted(bool dismissed, const QDBusVariant& result) {
  // The first completion wins; it is stored before ended() is emitted because run() reads it on
  // waking.
  if (outcome_) return;
  outcome_ = Outcome{dismissed, result.variant()};
  emit ended();
}

}  // namespace corvane
