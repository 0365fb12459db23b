/*
 * Captures one category's log output by replacing Qt's global message handler for the lifetime of
 * an object. The handler is a plain function without a context argument, so it finds the object
 * through the static pointer behind active().
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace corvane::test {

// Records the lines written to one log category while it exists ("info: text",
// "critical: text"); other categories pass through to the previous handler. One at a time.
class SystemLogCapture final {
 public:
  explicit SystemLogCapture(QString category) : category_(std::move(category)) {
    // Set before the handler is installed, so its first message already finds this object.
    active() = this;
    previous_ = qInstallMessageHandler(&SystemLogCapture::handle);
  }
  ~SystemLogCapture() {
    // The previous handler goes back first, so later messages no longer look for this object.
    qInstallMessageHandler(previous_);
    active() = nullptr;
  }
  SystemLogCapture(const SystemLogCapture&) = delete;
  SystemLogCapture& operator=(const SystemLogCapture&) = delete;

  QStringList lines() const {
    // Qt calls the handler on the thread that logs, so each access to lines_ takes the lock.
    QMutexLocker lock(&mutex_);
    return lines_;
  }
  void clear() {
    QMutexLocker lock(&mutex_);
    lines_.clear();
  }

 private:
  static SystemLogCapture*& active() {
    static SystemLogCapture* capture = nullptr;
    return capture;
  }

  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    SystemLogCapture* capture = active();
    if (capture == nullptr || context.category == nullptr ||
        capture->category_ != QLatin1StringView(context.category)) {
      if (capture != nullptr && capture->previous_ != nullptr) {
        capture->previous_(type, context, text);
      }
      return;
    }
    // Indexed by QtMsgType, whose values run debug 0, warning 1, critical 2, fatal 3, info 4; info
    // comes last.
    static const char* const kLevels[] = {"debug", "warning", "critical", "fatal", "info"};
    QMutexLocker lock(&capture->mutex_);
    capture->lines_.append(QLatin1StringView(kLevels[type]) + QStringLiteral(": ") + text);
  }

  QString category_;
  QtMessageHandler previous_ = nullptr;
  mutable QMutex mutex_;
  QStringList lines_;
};

}  // namespace corvane::test
