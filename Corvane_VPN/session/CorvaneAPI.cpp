/*
 * Turns typed requests into HTTP exchanges, and the answers into typed results or exceptions. An
 * endpoint method builds the request and awaits exchange(), through post() or, for the two GET
 * calls, directly. exchange() sends it, watches the reply with an ExchangeGuard and returns status
 * and body. The endpoint then checks the status, in many calls the "ok" envelope too, and decodes
 * last, so that a refusal surfaces as its own error and not as a decoding failure. The calls
 * change no member of the client.
 */
#include "session/CorvaneAPI.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "session/AppSessionError.h"
#include "session/NetworkError.h"
#include "support/BuildConfig.h"
#include "support/CancellationError.h"
#include "support/StrictJson.h"

namespace corvane {
namespace {

constexpr auto kJsonContentType = "application/json";
constexpr auto kPlansPath = "/v1/plans";
constexpr auto kNodesPath = "/v1/nodes";

// The whole exchange may last this many times the idle time-out: an answer that trickles in
// slowly enough never goes idle, yet must end.
constexpr int kExchangeDeadlineFactor = 3;

// Watches one reply: ends it when no byte has moved for `idle`, when the whole exchange outlasts
// its deadline, or when the answer grows past CorvaneAPI::kMaxAnswerBytes, and remembers why. Qt
// reports an aborted reply as "Operation canceled", which must read as a timeout (or an
// undecodable answer) to the user.
class ExchangeGuard final : public QObject {
 public:
  // The guard is a child of the reply, so it lives exactly as long as the reply does and the raw
  // pointer captured below stays valid. With an idle limit of 60 s the deadline is 180 s; with 3 s
  // it is 9 s.
  ExchangeGuard(QNetworkReply* reply, std::chrono::milliseconds idle) : QObject(reply) {
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(idle);
    deadlineTimer_.setSingleShot(true);
    deadlineTimer_.setInterval(idle * kExchangeDeadlineFactor);
    // The flag is set before abort(), because abort() emits finished() and the waiting coroutine
    // may resume inside that call and read the flag at once.
    const auto timeOut = [this, reply] {
      timedOut_ = true;
      reply->abort();
    };
    connect(&idleTimer_, &QTimer::timeout, this, timeOut);
    connect(&deadlineTimer_, &QTimer::timeout, this, timeOut);
    // Only the idle timer starts anew on traffic. The deadline timer runs on from the constructor,
    // otherwise a slow trickle could postpone it without end.
    const auto restart = [this] { idleTimer_.start(); };
    connect(reply, &QNetworkReply::uploadProgress, this, restart);
    connect(reply, &QNetworkReply::metaDataChanged, this, restart);
    // `total` is -1 while the length is unknown; then only `received` can trip the cap. Exactly
    // 8,388,608 bytes still pass, one more does not.
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply, restart](qint64 received, qint64 total) {
              // A declared length past the cap ends the exchange before its body arrives.
              if (received > CorvaneAPI::kMaxAnswerBytes || total > CorvaneAPI::kMaxAnswerBytes) {
                tooLarge_ = true;
                reply->abort();
                return;
              }
              restart();
            });
    // Without this a timer could fire after the reply has ended but before it is deleted, and mark
    // a complete answer as timed out.
    connect(reply, &QNetworkReply::finished, this, [this] {
      idleTimer_.stop();
      deadlineTimer_.stop();
    });
    idleTimer_.start();
    deadlineTimer_.start();
  }

  bool timedOut() const { return timedOut_; }
  bool tooLarge() const { return tooLarge_; }

 private:
  QTimer idleTimer_;
  QTimer deadlineTimer_;
  bool timedOut_ = false;
  bool tooLarge_ = false;
};

// The awaiting coroutine can resume, and end, inside a signal of the reply. Deleting the reply
// there would destroy an object that is still emitting, so deletion waits for the event loop.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// Qt gives a 4xx/5xx answer an error code too; only connection-level (1-99) and proxy (101-199)
// codes mean that no usable HTTP answer came.
bool isTransportFailure(QNetworkReply::NetworkError error) {
  // ContentAccessDenied is 201, the first content error. TimeoutError (4) is thus a transport
  // failure, while ContentNotFoundError (203), which Qt reports for a 404, is not, and its status
  // and body reach the caller.
  return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Sends one request and returns the HTTP answer, or throws NetworkError when none came.
QCoro::Task<CorvaneAPI::HttpAnswer> exchange(QPointer<QNetworkAccessManager> network,
                                             QNetworkRequest request,
                                             std::optional<QByteArray> postBody,
                                             std::chrono::milliseconds timeout,
                                             QPointer<RequestAbort> abort = {}) {
  // Redirects stay on the backend's origin, so the bearer token never travels to another host.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  // The QPointer turns null once the manager is destroyed, so a late call ends in an exception
  // instead of using a dead object.
  if (!network) {
    throw NetworkError(QNetworkReply::OperationCanceledError,
                       QStringLiteral("The network client is gone."));
  }
  // An absent body selects GET. A body that is present but empty still goes out as POST.
  std::unique_ptr<QNetworkReply, DeleteLater> reply(postBody ? network->post(request, *postBody)
                                                             : network->get(request));
  auto* guard = new ExchangeGuard(reply.get(), timeout);
  if (abort) {
    // An abort that came before this point has already emitted its signal, so connecting alone
    // would miss it. Throwing here also drops the reply just created.
    if (abort->isAborted()) throw CancellationError();
    QObject::connect(abort, &RequestAbort::aborted, reply.get(), &QNetworkReply::abort);
  }
  co_await reply.get();

  // The order matters. A caller's abort and both of the guard's limits end the reply through
  // abort(), so its own error would read as canceled in each case. The reason is therefore looked
  // up before the reply's status, which may already be valid if the headers arrived before the
  // cut.
  if (abort && abort->isAborted()) throw CancellationError();
  if (guard->tooLarge()) {
    throw StrictJsonError(QString(), QStringLiteral("the answer is larger than %1 bytes")
                                          .arg(CorvaneAPI::kMaxAnswerBytes));
  }
  if (guard->timedOut()) throw NetworkError::timeout();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A valid status alone is not enough: when the connection drops in the middle of the body, the
  // status is there but the body is cut short. An answer such as 500 passes, since judging the
  // status is up to the callers.
  if (!status.isValid() || isTransportFailure(reply->error())) {
    throw NetworkError(reply->error(), reply->errorString());
  }
  co_return CorvaneAPI::HttpAnswer{status.toInt(), reply->readAll()};
}

bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

// The body read as APIErrorResponse, or absent when it is no JSON object.
std::optional<APIErrorResponse> errorBody(const QByteArray& body) {
  try {
    return APIErrorResponse::fromJson(body);
  } catch (const StrictJsonError&) {
    return std::nullopt;
  }
}

// An empty code names nothing: the default applies.
QString codeOr(const std::optional<QString>& code, const QString& defaultCode) {
  return code && !code->isEmpty() ? *code : defaultCode;
}

const QString kRequestFailed = QString::fromLatin1(AppSessionError::kRequestFailed);

}  // namespace

// Uses the plain Options defaults. The build's extra CA file takes effect only when buildOptions()
// is passed to the other constructor.
CorvaneAPI::CorvaneAPI(QUrl baseURL, QNetworkAccessManager* network)
    : CorvaneAPI(std::move(baseURL), network, Options{}) {}

CorvaneAPI::CorvaneAPI(QUrl baseURL, QNetworkAccessManager* network, Options options)
    : baseURL_(std::move(baseURL)), network_(network), options_(std::move(options)) {}

CorvaneAPI::Options CorvaneAPI::buildOptions() {
  Options options;
  const QString caFile = QString::fromUtf8(build::kExtraCaFile);
  // Without a CA file the option stays absent, and requests are sent without a TLS configuration
  // of their own.
  if (!caFile.isEmpty()) options.sslConfiguration = trustingExtraCa(caFile);
  return options;
}

QSslConfiguration CorvaneAPI::trustingExtraCa(const QString& caFile) {
  // This is a copy of the default configuration, so the added certificates apply only to requests
  // that are given the result, not to the whole process.
  auto configuration = QSslConfiguration::defaultConfiguration();
  if (caFile.isEmpty()) return configuration;
  const auto certificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
  for (const auto& certificate : certificates) {
    if (!certificate.isNull()) configuration.addCaCertificate(certificate);
  }
  return configuration;
}

void CorvaneAPI::addBearer(QNetworkRequest& request, const Token& accessToken) {
  if (!accessToken || accessToken->isEmpty()) return;
  request.setRawHeader("authorization", "Bearer " + accessToken->toUtf8());
}

void CorvaneAPI::validateHTTPResponse(const HttpAnswer& answer) {
  if (isSuccessStatus(answer.status)) return;
  // A 403 with {"error":"device_limit"} throws server("device_limit"). A 502 with an HTML page has
  // no readable body, and a body with an empty "error" names nothing; both end as bootstrapFailed.
  const auto error = errorBody(answer.body);
  if (error && error->error && !error->error->isEmpty()) {
    throw AppSessionError::server(*error->error);
  }
  throw AppSessionError::bootstrapFailed();
}

void CorvaneAPI::checkOKEnvelope(const HttpAnswer& answer, const QString& defaultCode) {
  validateHTTPResponse(answer);
  const auto envelope = errorBody(answer.body);
  // `ok` is an optional, and an absent one does not equal false. Only an explicit "ok": false is a
  // refusal here; a 2xx body without "ok", or one that is no JSON object, passes. Calls that need
  // more of the answer find that out when they decode it.
  if (envelope && envelope->ok == false) {
    throw AppSessionError::server(codeOr(envelope->error, defaultCode));
  }
}

// `path` must begin with "/". Trailing slashes of the base path are cut to avoid a double one:
// base path "/api/" with "/v1/plans" gives "/api/v1/plans", and "/" gives "/v1/plans".
QUrl CorvaneAPI::endpoint(const QString& path) const {
  QUrl url = baseURL_;
  QString basePath = url.path();
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
  url.setPath(basePath + path);
  return url;
}

QNetworkRequest CorvaneAPI::postRequest(const QString& path, const Token& accessToken) const {
  QNetworkRequest request(endpoint(path));
  request.setRawHeader("content-type", kJsonContentType);
  addBearer(request, accessToken);
  // Only a configuration that is present is set, so its absence leaves Qt's default in force.
  if (options_.sslConfiguration) request.setSslConfiguration(*options_.sslConfiguration);
  return request;
}

// Not a coroutine itself: it hands exchange() its arguments by value, so they live in that
// coroutine's frame and nothing of this client is read once the request is on its way.
QCoro::Task<CorvaneAPI::HttpAnswer> CorvaneAPI::post(QNetworkRequest request, QByteArray body,
                                                     QPointer<RequestAbort> abort) const {
  return exchange(network_, std::move(request), std::move(body), options_.requestTimeout,
                  std::move(abort));
}

QCoro::Task<DeviceBootstrapResponse> CorvaneAPI::sendBootstrapRequest(QNetworkRequest request,
                                                                      QByteArray body) const {
  const HttpAnswer answer = co_await post(std::move(request), std::move(body));
  // The envelope comes before the decoding because DeviceBootstrapResponse requires "device". A
  // refusal like {"ok":false,"error":"x"} would otherwise end as an undecodable answer, and its
  // code would be lost.
  checkOKEnvelope(answer, kRequestFailed);
  auto decoded = DeviceBootstrapResponse::fromJson(answer.body);
  if (!decoded.ok) throw AppSessionError::server(codeOr(decoded.error, kRequestFailed));
  co_return decoded;
}

// An absent or empty token sends the request without an authorization header, so the same call
// serves a device with no account signed in.
QCoro::Task<DeviceBootstrapResponse> CorvaneAPI::bootstrap(DeviceBootstrapRequest body,
                                                           Token accessToken) const {
  return sendBootstrapRequest(postRequest("/v1/device/bootstrap", accessToken), body.toJson());
}

QCoro::Task<DeviceBootstrapResponse> CorvaneAPI::signUp(AuthRequest body) const {
  return sendBootstrapRequest(postRequest("/v1/auth/signup", std::nullopt), body.toJson());
}

QCoro::Task<DeviceBootstrapResponse> CorvaneAPI::signIn(AuthRequest body) const {
  return sendBootstrapRequest(postRequest("/v1/auth/signin", std::nullopt), body.toJson());
}

// The refresh token travels in the body, and no bearer header is sent. A refusal is recognised by
// its HTTP status; a 2xx answer must decode, "auth" included. The caller gets "ok" unexamined in
// the result.
QCoro::Task<AuthRefreshResponse> CorvaneAPI::refreshSession(QString refreshToken,
                                                            QPointer<RequestAbort> abort) const {
  const QByteArray body = StrictJson::serialize(QJsonObject{{"refresh_token", refreshToken}});
  const HttpAnswer answer =
      co_await post(postRequest("/v1/auth/refresh", std::nullopt), body, std::move(abort));
  validateHTTPResponse(answer);
  co_return AuthRefreshResponse::fromJson(answer.body);
}

QCoro::Task<void> CorvaneAPI::signOut(AuthRequest body, Token accessToken) const {
  const HttpAnswer answer =
      co_await post(postRequest("/v1/auth/signout", accessToken), body.toJson());
  checkOKEnvelope(answer, kRequestFailed);
}

QCoro::Task<void> CorvaneAPI::changePassword(ChangePasswordRequest body, Token accessToken) const {
  const HttpAnswer answer =
      co_await post(postRequest("/v1/auth/change-password", accessToken), body.toJson());
  checkOKEnvelope(answer, kRequestFailed);
}

QCoro::Task<void> CorvaneAPI::deleteAccount(DeleteAccountRequest body, Token accessToken) const {
  const HttpAnswer answer =
      co_await post(postRequest("/v1/auth/delete-account", accessToken), body.toJson());
  checkOKEnvelope(answer, kRequestFailed);
}

QCoro::Task<DevicesListResponse> CorvaneAPI::listDevices(DeviceListRequest body,
                                                         Token accessToken) const {
  const HttpAnswer answer =
      co_await post(postRequest("/v1/devices/list", accessToken), body.toJson());
  // Only the status is checked before decoding here, so a 2xx refusal must still decode as a
  // DevicesListResponse before its "ok" and its code are looked at.
  validateHTTPResponse(answer);
  auto decoded = DevicesListResponse::fromJson(answer.body);
  if (!decoded.ok) throw AppSessionError::server(codeOr(decoded.error, kRequestFailed));
  co_return decoded;
}

// The envelope check also guards unbinding and the referral calls: an answer with "ok" false is
// a refusal there as everywhere else.
QCoro::Task<void> CorvaneAPI::unbindDevice(DeviceUnbindRequest body, Token accessToken) const {
  const HttpAnswer answer =
      co_await post(postRequest("/v1/devices/unbind", accessToken), body.toJson());
  checkOKEnvelope(answer, kRequestFailed);
}

QCoro::Task<ReferralMeResponse> CorvaneAPI::referralMe(ReferralDeviceRequest body,
                                                       Token accessToken) const {
  const HttpAnswer answer =
      co_await post(postRequest("/v1/referral/me", accessToken), body.toJson());
  checkOKEnvelope(answer, kRequestFailed);
  co_return ReferralMeResponse::fromJson(answer.body);
}

QCoro::Task<ReferralMeResponse> CorvaneAPI::bindReferral(ReferralBindRequest body,
                                                         Token accessToken) const {
  const HttpAnswer answer =
      co_await post(postRequest("/v1/referral/bind", accessToken), body.toJson());
  checkOKEnvelope(answer, kRequestFailed);
  co_return ReferralMeResponse::fromJson(answer.body);
}

// `path` replaces the whole endpoint path and is joined to the base URL by endpoint().
QCoro::Task<ReferralHistoryResponse> CorvaneAPI::fetchReferralHistory(ReferralHistoryRequest body,
                                                                      Token accessToken,
                                                                      QString path) const {
  const HttpAnswer answer = co_await post(postRequest(path, accessToken), body.toJson());
  checkOKEnvelope(answer, kRequestFailed);
  co_return ReferralHistoryResponse::fromJson(answer.body);
}

QCoro::Task<VPNConfigResponse> CorvaneAPI::fetchVPNConfig(VPNConfigRequest body,
                                                          Token accessToken) const {
  const HttpAnswer answer =
      co_await post(postRequest("/v1/vpn/config", accessToken), body.toJson());
  checkOKEnvelope(answer, kRequestFailed);
  auto decoded = VPNConfigResponse::fromJson(answer.body);
  if (!decoded.ok) throw AppSessionError::bootstrapFailed();
  co_return decoded;
}

QCoro::Task<void> CorvaneAPI::submitSupportTicket(SupportTicketRequest body) const {
  // A ticket can carry a megabyte of log: it is encoded on a worker thread, so that the popover
  // keeps drawing meanwhile.
  // Awaited as a named future: QCoro 0.8 keeps a reference to the future it awaits.
  QFuture<QByteArray> encoding =
      QtConcurrent::run([body = std::move(body)] { return body.toJson(); });
  // The body was moved into the worker, so `body` must not be used from here on. postRequest() and
  // post() run only after this wait and read the client's members, so the client must stay alive
  // at least until the request is sent.
  const QByteArray encoded = co_await encoding;
  const HttpAnswer answer =
      co_await post(postRequest("/v1/support/tickets", std::nullopt), encoded);
  checkOKEnvelope(answer, QString::fromLatin1(AppSessionError::kSupportTicketFailed));
}

// A plain GET without a bearer token. Unlike the POST calls it does not read an error code from
// the body: a status outside 2xx and "ok" false both become bootstrapFailed.
QCoro::Task<PlansConfigResponse> CorvaneAPI::fetchPlans() const {
  QNetworkRequest request(endpoint(kPlansPath));
  if (options_.sslConfiguration) request.setSslConfiguration(*options_.sslConfiguration);
  const HttpAnswer answer =
      co_await exchange(network_, std::move(request), std::nullopt, options_.requestTimeout);
  if (!isSuccessStatus(answer.status)) throw AppSessionError::bootstrapFailed();
  auto decoded = PlansConfigResponse::fromJson(answer.body);
  if (!decoded.ok) throw AppSessionError::bootstrapFailed();
  co_return decoded;
}

QCoro::Task<NodesConfigResponse> CorvaneAPI::fetchNodes(QString tier) const {
  QUrl url = endpoint(kNodesPath);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("tier"), tier);
  url.setQuery(query);
  if (!url.isValid()) throw AppSessionError::bootstrapFailed();
  QNetworkRequest request(url);
  if (options_.sslConfiguration) request.setSslConfiguration(*options_.sslConfiguration);
  // Uses the separate, shorter nodes limit: by default 3 s without traffic or 9 s in all, against
  // 60 s and 180 s elsewhere.
  const HttpAnswer answer =
      co_await exchange(network_, std::move(request), std::nullopt, options_.nodesTimeout);
  if (!isSuccessStatus(answer.status)) throw AppSessionError::bootstrapFailed();
  auto decoded = NodesConfigResponse::fromJson(answer.body);
  if (!decoded.ok) throw AppSessionError::bootstrapFailed();
  co_return decoded;
}

}  // namespace corvane
