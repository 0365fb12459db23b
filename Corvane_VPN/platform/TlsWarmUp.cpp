#include "platform/TlsWarmUp.h"

#include <QSslConfiguration>
#include <QThreadPool>

namespace corvane {

void TlsWarmUp::start() {
  // The default configuration is what a request copies; making it initializes the backend.
  QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); });
}

}  // namespace corvane
