#include "platform/TlsWarmUp.h"

#include <QSslConfiguration>
#include <QThreadPool>
#include <QtConcurrent>

namespace corvane {

QFuture<void> TlsWarmUp::start() {
  // The default configuration is what a request copies; making it initializes the backend.
  return QtConcurrent::run(QThreadPool::globalInstance(),
                           [] { QSslConfiguration::defaultConfiguration(); });
}

}  // namespace corvane
