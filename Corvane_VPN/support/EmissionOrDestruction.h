#pragma once

#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <utility>

namespace corvane {

// Awaits the next emission of `signal` by `sender`, or the sender's destruction, whichever comes
// first. The coroutine resumes right inside that emission or destruction, not on a later turn of
// the event loop, so that work waiting on an object runs out with it even when no event loop turns
// any more (at quit). `co_await` gives whether the sender still lives.
template <typename Sender, typename Signal>
class EmissionOrDestruction final {
 public:
  EmissionOrDestruction(Sender* sender, Signal signal) : sender_(sender), signal_(signal) {}

  bool await_ready() const noexcept { return sender_.isNull(); }

  void await_suspend(std::coroutine_handle<> awaiting) {
    auto pending = std::make_shared<std::coroutine_handle<>>(awaiting);
    auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    const auto resumeOnce = [pending, connections] {
      if (!*pending) return;
      QObject::disconnect(connections->first);
      QObject::disconnect(connections->second);
      std::exchange(*pending, {}).resume();
    };
    connections->first = QObject::connect(sender_.data(), signal_, sender_.data(), resumeOnce);
    connections->second = QObject::connect(sender_.data(), &QObject::destroyed, resumeOnce);
  }

  // A destroyed sender has cleared the pointer before it announces its destruction.
  bool await_resume() const noexcept { return !sender_.isNull(); }

 private:
  QPointer<Sender> sender_;
  Signal signal_;
};

}  // namespace corvane
