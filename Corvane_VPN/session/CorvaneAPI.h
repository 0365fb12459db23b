#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include "session/AccountTypes.h"
#include "session/AppConfigTypes.h"
#include "session/DeviceBootstrapTypes.h"
#include "session/RequestAbort.h"
#include "session/VPNConfigTypes.h"

namespace corvane {

// The backend's HTTPS JSON client: one coroutine per endpoint. It holds no state beyond its
// base URL and settings, so copies serve equally and calls may overlap.
//
// Failures are thrown: NetworkError when no HTTP answer came (no connection, lost connection,
// TLS failure, timeout), AppSessionError for refusals, StrictJsonError for answers that do not
// decode. Certificate verification is always on; `Options::sslConfiguration` may only add trust.
class CorvaneAPI final {
 public:
  using Token = std::optional<QString>;

  // The largest answer read, far above any real one: a longer answer ends as undecodable
  // (StrictJsonError) as soon as it passes this size.
  static constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;

  struct Options {
    // A request ends as timed out when no byte moves for this long, and also when the whole
    // exchange lasts three times as long.
    std::chrono::milliseconds requestTimeout{60'000};
    std::chrono::milliseconds nodesTimeout{3'000};
    // Trust for the backend's certificate (e.g. Qt's defaults plus an extra CA). Absent: Qt's
    // default configuration.
    std::optional<QSslConfiguration> sslConfiguration;
  };

  // The product's settings: the timeouts above and Qt's default trust plus the build's extra CA
  // file, when one is configured.
  static Options buildOptions();
  // Qt's default TLS configuration that also trusts the PEM certificates in `caFile`. A file
  // that is empty, missing or unreadable adds nothing; verification stays on either way.
  static QSslConfiguration trustingExtraCa(const QString& caFile);

  static constexpr auto kReferralHistoryPath = "/v1/referral/history";

  // `network` is the one long-lived manager of the client's owner and must outlive every call.
  CorvaneAPI(QUrl baseURL, QNetworkAccessManager* network);
  CorvaneAPI(QUrl baseURL, QNetworkAccessManager* network, Options options);

  const QUrl& baseURL() const { return baseURL_; }

  QCoro::Task<DeviceBootstrapResponse> bootstrap(DeviceBootstrapRequest body,
                                                 Token accessToken) const;
  QCoro::Task<DeviceBootstrapResponse> signUp(AuthRequest body) const;
  QCoro::Task<DeviceBootstrapResponse> signIn(AuthRequest body) const;
  // The body is exactly {"refresh_token": refreshToken}; the answer's "ok" is not looked at.
  // `abort`, when given, ends the request early with CancellationError.
  QCoro::Task<AuthRefreshResponse> refreshSession(QString refreshToken,
                                                  QPointer<RequestAbort> abort = {}) const;
  QCoro::Task<void> signOut(AuthRequest body, Token accessToken) const;
  QCoro::Task<void> changePassword(ChangePasswordRequest body, Token accessToken) const;
  QCoro::Task<void> deleteAccount(DeleteAccountRequest body, Token accessToken) const;
  QCoro::Task<DevicesListResponse> listDevices(DeviceListRequest body, Token accessToken) const;
  QCoro::Task<void> unbindDevice(DeviceUnbindRequest body, Token accessToken) const;
  QCoro::Task<ReferralMeResponse> referralMe(ReferralDeviceRequest body, Token accessToken) const;
  QCoro::Task<ReferralMeResponse> bindReferral(ReferralBindRequest body, Token accessToken) const;
  QCoro::Task<ReferralHistoryResponse> fetchReferralHistory(
      ReferralHistoryRequest body, Token accessToken,
      QString path = QString::fromLatin1(kReferralHistoryPath)) const;
  QCoro::Task<VPNConfigResponse> fetchVPNConfig(VPNConfigRequest body, Token accessToken) const;
  QCoro::Task<void> submitSupportTicket(SupportTicketRequest body) const;
  QCoro::Task<PlansConfigResponse> fetchPlans() const;
  // GET "/v1/nodes?tier=<tier>".
  QCoro::Task<NodesConfigResponse> fetchNodes(QString tier) const;

  // Sets "authorization" to "Bearer " + token when the token is present and not empty.
  static void addBearer(QNetworkRequest& request, const Token& accessToken);

  // What came back over HTTP, before any check.
  struct HttpAnswer {
    int status = 0;
    QByteArray body;
  };

  // The status check: passes a 2xx answer; otherwise throws AppSessionError::server with the
  // body's non-empty "error", or bootstrapFailed.
  static void validateHTTPResponse(const HttpAnswer& answer);
  // The status check, then: a body that is a JSON object with "ok" false throws
  // AppSessionError::server with its non-empty "error", else with `defaultCode`.
  static void checkOKEnvelope(const HttpAnswer& answer, const QString& defaultCode);

 private:
  QNetworkRequest postRequest(const QString& path, const Token& accessToken) const;
  QCoro::Task<HttpAnswer> post(QNetworkRequest request, QByteArray body,
                               QPointer<RequestAbort> abort = {}) const;
  QCoro::Task<DeviceBootstrapResponse> sendBootstrapRequest(QNetworkRequest request,
                                                            QByteArray body) const;
  QUrl endpoint(const QString& path) const;

  QUrl baseURL_;
  QPointer<QNetworkAccessManager> network_;
  Options options_;
};

}  // namespace corvane
