/*
 * Asks the tunnel provider to time a list of nodes and accepts the answer only when it matches the
 * request. The locator turns a cached or searched profile identifier into a client while that
 * profile's session is up. measure() then encodes the targets, sends them and waits on a promise
 * that the reply, the deadline or a vanished session fulfils. The failures handled here end as
 * empty optionals rather than exceptions, so the caller has one case to deal with.
 */
#include "routes/TunnelLatencyClient.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPromise>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <memory>

#include "platform/SystemLog.h"
#include "platform/TunnelIdentifiers.h"
#include "platform/TunnelProfileStore.h"
#include "platform/TunnelSession.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

constexpr auto kReplyDeadline = 2s;
constexpr int kStatusChecks = 10;
constexpr auto kStatusCheckInterval = 20ms;

// The wait for one provider reply. Whichever comes first of the reply and the deadline
// delivers; the other finds the promise fulfilled and does nothing.
class MessageCompletion final {
 public:
  MessageCompletion() { promise_.start(); }
  ~MessageCompletion() { finish(std::nullopt); }

  QFuture<std::optional<QByteArray>> future() { return promise_.future(); }

  void finish(std::optional<QByteArray> reply) {
    if (finished_) return;
    finished_ = true;
    promise_.addResult(std::move(reply));
    promise_.finish();
  }

 private:
  QPromise<std::optional<QByteArray>> promise_;
  bool finished_ = false;
};

void logRejected() {
  qCCritical(SystemLog::speedTest).noquote() << "speed test provider response failed";
}

QSet<qint64> indexesOf(const QList<NodeLatencyTarget>& targets) {
  QSet<qint64> indexes;
  for (const NodeLatencyTarget& target : targets) indexes.insert(target.index);
  return indexes;
}

QSet<qint64> indexesOf(const QList<NodeLatencyResult>& results) {
  QSet<qint64> indexes;
  for (const NodeLatencyResult& result : results) indexes.insert(result.index);
  return indexes;
}

}  // namespace

TunnelLatencyClient::Locator::Locator(TunnelProfileStore& store) : store_(store) {}

QCoro::Task<std::optional<TunnelLatencyClient>> TunnelLatencyClient::Locator::current() {
  // Each wait below can outlast this locator (a speed test running while the app quits).
  const std::weak_ptr<const bool> alive = alive_;
  // An identifier from follow() or from an earlier lookup skips the search, the reload and the
  // status wait, and goes straight to the connection check.
  if (!cachedProfileIdentifier_) {
    QList<TunnelProfile> profiles;
    try {
      profiles = co_await store_.loadAll();
    } catch (const std::exception&) {
      // Unreadable profiles count as none.
    }
    // Must come before store_ or cachedProfileIdentifier_ is touched again. `alive` sits in the
    // coroutine's own frame, so it can still be read once the locator is gone.
    if (alive.expired()) co_return std::nullopt;
    for (const TunnelProfile& profile : profiles) {
      if (profile.protocolConfiguration &&
          profile.protocolConfiguration->providerBundleIdentifier ==
              QLatin1StringView(kSystemExtensionBundleIdentifier)) {
        cachedProfileIdentifier_ = profile.identifier;
        break;
      }
    }
    if (!cachedProfileIdentifier_) co_return std::nullopt;
    try {
      co_await store_.reload(*cachedProfileIdentifier_);
    } catch (const std::exception&) {
      // The session is asked for its status either way.
    }
    if (alive.expired()) co_return std::nullopt;
    // A freshly loaded session may not know its status yet.
    for (int check = 0; check < kStatusChecks; ++check) {
      // The session is fetched again in each round instead of being held across the sleep. After
      // 10 checks, about 200 ms, the loop gives up and a session that is still invalid yields none
      // below.
      if (store_.session(*cachedProfileIdentifier_)->status() != TunnelSessionStatus::invalid) {
        break;
      }
      co_await QCoro::sleepFor(kStatusCheckInterval);
      if (alive.expired()) co_return std::nullopt;
    }
  }
  TunnelSession* session = store_.session(*cachedProfileIdentifier_);
  const TunnelSessionStatus status = session->status();
  if (status != TunnelSessionStatus::connected && status != TunnelSessionStatus::reasserting) {
    co_return std::nullopt;
  }
  co_return TunnelLatencyClient(*session);
}

TunnelLatencyClient::TunnelLatencyClient(TunnelSession& session, DeadlineTimer deadlineTimer)
    : session_(&session), deadlineTimer_(std::move(deadlineTimer)) {}

std::optional<QByteArray> TunnelLatencyClient::encodeRequest(const NodeLatencyRequest& request,
                                                             qsizetype maxBytes) {
  if (!request.isValid()) return std::nullopt;
  QByteArray encoded = request.toJson();
  // The limit applies to the encoded bytes and is inclusive: a request of exactly 32768 bytes
  // still passes.
  if (encoded.size() > maxBytes) return std::nullopt;
  return encoded;
}

QCoro::Task<std::optional<NodeLatencyResponse>> TunnelLatencyClient::measure(
    QList<NodeLatencyTarget> targets) const {
  const NodeLatencyRequest request{QString::fromLatin1(kPhysicalLatencyOperation), targets};
  const std::optional<QByteArray> encoded = encodeRequest(request);
  if (!encoded) co_return std::nullopt;

  const std::optional<QByteArray> reply = co_await sendProviderMessage(*encoded);
  if (!reply) {
    logRejected();
    co_return std::nullopt;
  }
  NodeLatencyResponse response;
  try {
    response = NodeLatencyResponse::fromJson(*reply);
  } catch (const std::exception&) {
    logRejected();
    co_return std::nullopt;
  }
  // The sizes are compared as well as the sets because a set hides duplicates: targets 1, 2
  // answered by results 1, 2, 2 give equal sets, but 3 results against 2 targets.
  if (response.operation != QLatin1StringView(kPhysicalLatencyOperation) ||
      response.results.size() != targets.size() ||
      indexesOf(response.results) != indexesOf(targets)) {
    logRejected();
    co_return std::nullopt;
  }

  qsizetype measured = 0;
  // Edits the results in place, so that the logged count and the returned response agree.
  for (NodeLatencyResult& result : response.results) {
    // A time below zero is no measurement, whatever the provider meant by it.
    if (result.milliseconds && *result.milliseconds < 0) result.milliseconds.reset();
    if (result.milliseconds) ++measured;
  }
  qCInfo(SystemLog::speedTest).noquote()
      << QStringLiteral("speed test provider physical interface: %1; success=%2/%3")
             .arg(response.interfaceName.value_or(QStringLiteral("none")))
             .arg(measured)
             .arg(response.results.size());
  co_return response;
}

QCoro::Task<std::optional<QByteArray>> TunnelLatencyClient::sendProviderMessage(
    QByteArray message) const {
  // Shared with both callbacks, so a timer or reply that comes after this coroutine has ended
  // still finds a live object and does nothing.
  auto completion = std::make_shared<MessageCompletion>();
  QFuture<std::optional<QByteArray>> reply = completion->future();
  auto expire = [completion] { completion->finish(std::nullopt); };
  if (deadlineTimer_) {
    deadlineTimer_(kReplyDeadline, std::move(expire));
  } else {
    QTimer::singleShot(kReplyDeadline, Qt::PreciseTimer, std::move(expire));
  }
  // The pointer clears itself when the session is destroyed. A client that outlived its session
  // then gets none at once instead of waiting out the deadline.
  if (session_.isNull()) {
    completion->finish(std::nullopt);
  } else {
    session_->sendProviderMessage(message, [completion](std::optional<QByteArray> bytes) {
      completion->finish(std::move(bytes));
    });
  }
  // A reply delivered during the send itself is not lost: the future keeps the result, and
  // awaiting a finished future yields it.
  co_return co_await reply;
}

}  // namespace corvane
