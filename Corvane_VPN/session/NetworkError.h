#pragma once

#include <QNetworkReply>
#include <QString>

#include "support/AppError.h"

namespace corvane {

// A request that got no HTTP answer: no connection, a lost connection, a TLS failure, or no
// progress within the request's timeout. The description is Qt's own text for the failure.
class NetworkError final : public AppError {
 public:
  NetworkError(QNetworkReply::NetworkError code, QString description, bool timedOut = false)
      : AppError(std::move(description)), code_(code), timedOut_(timedOut) {}

  static NetworkError timeout() {
    return NetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."),
                        true);
  }

  QNetworkReply::NetworkError code() const noexcept { return code_; }
  // Our own timer ended the exchange (Qt reports that as "Operation canceled"), or the socket
  // itself timed out.
  bool isTimeout() const noexcept { return timedOut_ || code_ == QNetworkReply::TimeoutError; }
  // The host could not be reached or the connection went away: refused, unreachable, not
  // found, closed by the peer, or the network itself failed.
  bool isNoConnection() const noexcept;

 private:
  QNetworkReply::NetworkError code_;
  bool timedOut_;
};

}  // namespace corvane
