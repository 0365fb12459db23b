#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "routes/NodeLatencyMessages.h"

namespace corvane {

class TunnelProfileStore;
class TunnelSession;

// Measures nodes through the running tunnel: the provider connects to them over the physical
// network on the client's behalf, so that the tunnel itself does not distort the times. A client
// stands for one running tunnel session; get one from a Locator.
class TunnelLatencyClient final {
 public:
  // The largest request sent, in bytes of JSON.
  static constexpr qsizetype kMaxRequestBytes = 32768;

  // Finds the tunnel session of the application's VPN profile. It follows the profile the tunnel
  // controller last observed; until the controller observes one, the first profile of the
  // provider it finds is kept, and while none is found every call looks again. The app creates
  // one locator, hands it to whoever measures and to the tunnel controller.
  class Locator final {
   public:
    explicit Locator(TunnelProfileStore& store);

    // From now on measures through the tunnel of the profile with `identifier`.
    void follow(const QString& identifier) { cachedProfileIdentifier_ = identifier; }

    // A client when the tunnel of the application's profile is connected or reasserting, none
    // otherwise. Never fails: unreadable profiles count as none. On the first lookup it waits up
    // to 10 × 20 ms for the session to leave the `invalid` status; later calls answer at once.
    QCoro::Task<std::optional<TunnelLatencyClient>> current();

   private:
    TunnelProfileStore& store_;
    std::optional<QString> cachedProfileIdentifier_;
    // Expires with this object, for the waits of current() that may outlast it.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

    Q_DISABLE_COPY_MOVE(Locator)
  };

  // Arms the wait for one provider reply: `expire` is to be called once `after` has passed.
  using DeadlineTimer =
      std::function<void(std::chrono::milliseconds after, std::function<void()> expire)>;

  // Replies are awaited on a Qt timer, or on `deadlineTimer` when one is given (tests expire it
  // at will).
  explicit TunnelLatencyClient(TunnelSession& session, DeadlineTimer deadlineTimer = {});

  // Sends one request for `targets` and gives the provider's checked answer, its results in the
  // provider's order with their error texts. None, without sending or logging, when the request
  // is not valid or its JSON exceeds kMaxRequestBytes. None, with an error in the log, when no
  // reply arrives within 2 s, the reply does not decode, names another operation, or its result
  // indexes are not exactly the target indexes. A negative time counts as not measured.
  QCoro::Task<std::optional<NodeLatencyResponse>> measure(QList<NodeLatencyTarget> targets) const;

  // The JSON of `request`, or none when it is not valid or longer than `maxBytes`.
  static std::optional<QByteArray> encodeRequest(const NodeLatencyRequest& request,
                                                 qsizetype maxBytes = kMaxRequestBytes);

 private:
  QCoro::Task<std::optional<QByteArray>> sendProviderMessage(QByteArray message) const;

  QPointer<TunnelSession> session_;
  DeadlineTimer deadlineTimer_;
};

}  // namespace corvane
