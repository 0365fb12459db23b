#include "session/NetworkError.h"

namespace corvane {

bool NetworkError::isNoConnection() const noexcept {
  if (isTimeout()) return false;
  switch (code_) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    // Qt reports an unreachable host or network as an unknown network error.
    case QNetworkReply::UnknownNetworkError:
      return true;
    default:
      return false;
  }
}

}  // namespace corvane
