/*
 * Keeps secrets in memory and lets a test decide when and how each call is answered. read(),
 * replace() and remove() log themselves through record(), then either take their result from
 * answer() at once or wait on an AnswerOf. Waiting calls sit in held_ and touch the stored items
 * only on release, oldest first; a time-out ends them without carrying them out.
 */
#include "support/FakeSecretStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

namespace corvane::test {

// Suspends a call until its answer is there.
class FakeSecretStore::AnswerOf {
 public:
  explicit AnswerOf(std::shared_ptr<Held> held) : held_(std::move(held)) {}
  bool await_ready() const noexcept { return held_->answer.has_value(); }
  void await_suspend(std::coroutine_handle<> waiter) noexcept { held_->waiter = waiter; }
  Answer await_resume() const { return *held_->answer; }

 private:
  // Shared with held_, so the answer survives after the entry has left that list and until the
  // caller resumes.
  std::shared_ptr<Held> held_;
};

FakeSecretStore::~FakeSecretStore() {
  // Ends waiting calls with a default Answer so that their callers are not left suspended. They
  // resume later from the event loop, when the store is gone, so the code after co_await must not
  // touch members.
  for (const auto& held : std::as_const(held_)) deliver(held, Answer{});
}

QCoro::Task<SecretStore::ReadResult> FakeSecretStore::read(QString service, QString account) {
  Call call{Operation::read, service, account, {}};
  if (const auto held = record(call)) co_return (co_await AnswerOf(held)).read;
  co_return answer(call).read;
}

QCoro::Task<bool> FakeSecretStore::replace(QString service, QString account, QByteArray value) {
  Call call{Operation::replace, service, account, value};
  if (const auto held = record(call)) co_return (co_await AnswerOf(held)).replaced;
  co_return answer(call).replaced;
}

QCoro::Task<SecretStore::Status> FakeSecretStore::remove(QString service, QString account) {
  Call call{Operation::remove, service, account, {}};
  if (const auto held = record(call)) co_return (co_await AnswerOf(held)).removed;
  co_return answer(call).removed;
}

// Returns null when the caller may answer at once, otherwise the entry it has to wait on. The call
// is logged either way, so callCount() includes calls that still wait or that timed out.
std::shared_ptr<FakeSecretStore::Held> FakeSecretStore::record(Call call) {
  calls_.append(call);
  // A call made while earlier ones wait takes effect after them.
  if (!holding_ && held_.isEmpty()) return nullptr;
  auto held = std::make_shared<Held>();
  held->call = std::move(call);
  held_.append(held);
  return held;
}

// Carries the call out as well as computing its result. For a held call this runs at release, so
// the outages and items of that moment count, not those at the time of the call.
FakeSecretStore::Answer FakeSecretStore::answer(const Call& call) {
  Answer result;
  const Address address{call.service, call.account};
  switch (call.operation) {
    case Operation::read: {
      // Checked before the lookup, so an absent item also reads as unavailable, not as notFound.
      if (isUnavailable(Operation::read) || unreadable_.contains(address)) {
        result.read = {Status::unavailable, {}};
        break;
      }
      const auto it = items_.constFind(address);
      result.read = it == items_.constEnd() ? ReadResult{Status::notFound, {}}
                                            : ReadResult{Status::found, *it};
      break;
    }
    case Operation::replace:
      // Leaves the result at its defaults, the same Answer that a time-out delivers, and the
      // stored item as it was.
      if (isUnavailable(Operation::replace)) break;
      items_.insert(address, call.value);
      result.replaced = true;
      break;
    case Operation::remove:
      if (isUnavailable(Operation::remove)) break;
      // remove() returns how many entries it took out: 1 gives found, 0 gives notFound.
      result.removed = items_.remove(address) > 0 ? Status::found : Status::notFound;
      break;
  }
  return result;
}

void FakeSecretStore::deliver(const std::shared_ptr<Held>& held, Answer answer) {
  held->answer = std::move(answer);
  // The handle is cleared as it is taken, because a coroutine must not be resumed twice from one
  // suspension.
  const std::coroutine_handle<> waiter = std::exchange(held->waiter, nullptr);
  if (!waiter) return;
  // As a reply from the bus: the caller goes on from the event loop, not inside this call.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

void FakeSecretStore::holdAnswers(bool hold) {
  holding_ = hold;
  if (!hold) releaseHeld();
}

void FakeSecretStore::releaseHeld(qsizetype count) {
  // A negative or too large count means all. With three held, -1 and 5 both release three, while 2
  // leaves the newest waiting.
  if (count < 0 || count > held_.size()) count = held_.size();
  for (qsizetype i = 0; i < count; ++i) {
    const std::shared_ptr<Held> held = held_.takeFirst();
    deliver(held, answer(held->call));
  }
}

void FakeSecretStore::timeOutHeld() {
  // These calls never reach answer(), so a replace() that times out stores nothing.
  const QList<std::shared_ptr<Held>> held = std::exchange(held_, {});
  for (const auto& call : held) deliver(call, Answer{});
}

void FakeSecretStore::setUnavailable(Operation operation, bool unavailable) {
  unavailable_[static_cast<int>(operation)] = unavailable;
}

void FakeSecretStore::setAllUnavailable(bool unavailable) {
  for (bool& flag : unavailable_) flag = unavailable;
}

void FakeSecretStore::put(const QString& service, const QString& account, const QByteArray& value) {
  // Goes straight to the items, past the call log, holding and outages.
  items_.insert({service, account}, value);
}

std::optional<QByteArray> FakeSecretStore::value(const QString& service,
                                                 const QString& account) const {
  const auto it = items_.constFind({service, account});
  // Keeps a missing item apart from one stored with an empty value.
  if (it == items_.constEnd()) return std::nullopt;
  return *it;
}

qsizetype FakeSecretStore::callCount(Operation operation) const {
  return std::count_if(calls_.begin(), calls_.end(),
                       [operation](const Call& call) { return call.operation == operation; });
}

void FakeSecretStore::setUnreadable(const QString& service, const QString& account,
                                    bool unreadable) {
  // Removing first keeps an address in the list at most once, however often it is set.
  unreadable_.removeAll(Address{service, account});
  if (unreadable) unreadable_.append(Address{service, account});
}

}  // namespace corvane::test
