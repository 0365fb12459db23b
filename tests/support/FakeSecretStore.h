#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include "platform/SecretStore.h"

namespace corvane::test {

// In-memory SecretStore that records every call and can be made unavailable per operation.
//
// By default every call answers at once: its task has completed when the call returns. After
// holdAnswers(), calls wait for the test to answer them (releaseHeld(), or timeOutHeld() as a
// storage that does not answer in time), as a slow Secret Service would: each is recorded when
// made, takes effect when answered, in the order the calls were made, and its caller resumes
// from the event loop.
class FakeSecretStore final : public SecretStore {
 public:
  enum class Operation { read, replace, remove };

  struct Call {
    Operation operation;
    QString service;
    QString account;
    QByteArray value;  // For `replace`.
  };

  using Address = std::pair<QString, QString>;  // (service, account)

  FakeSecretStore() = default;
  // Calls still waiting end as unavailable, as the interface promises for a store that goes.
  ~FakeSecretStore() override;
  Q_DISABLE_COPY_MOVE(FakeSecretStore)

  QCoro::Task<ReadResult> read(QString service, QString account) override;
  QCoro::Task<bool> replace(QString service, QString account, QByteArray value) override;
  QCoro::Task<Status> remove(QString service, QString account) override;

  // Makes every later call of `operation` report `unavailable` (and change nothing) until
  // cleared with false. Held calls are judged when they are answered.
  void setUnavailable(Operation operation, bool unavailable = true);
  // All three operations at once: a locked or missing keyring.
  void setAllUnavailable(bool unavailable = true);
  // Reads of one item report `unavailable` until cleared with false (an item in a locked
  // collection while others stay readable).
  void setUnreadable(const QString& service, const QString& account, bool unreadable = true);

  // From now on calls wait to be answered; false answers every waiting call, in order, and lets
  // later calls answer at once again.
  void holdAnswers(bool hold = true);
  // How many calls wait to be answered.
  qsizetype heldCount() const { return held_.size(); }
  // Answers the first `count` waiting calls (all when negative), in the order they were made.
  void releaseHeld(qsizetype count = -1);
  // Every waiting call ends as unavailable without changing anything: the storage did not answer
  // within its bound.
  void timeOutHeld();

  // Direct access to the contents, bypassing the call log.
  void put(const QString& service, const QString& account, const QByteArray& value);
  std::optional<QByteArray> value(const QString& service, const QString& account) const;
  const QMap<Address, QByteArray>& items() const { return items_; }

  const QList<Call>& calls() const { return calls_; }
  qsizetype callCount(Operation operation) const;
  void clearCalls() { calls_.clear(); }

 private:
  // Unavailable unless answered otherwise.
  struct Answer {
    ReadResult read{Status::unavailable, {}};
    bool replaced = false;
    Status removed = Status::unavailable;
  };
  // A call that waits for its answer; shared with the waiting task.
  struct Held {
    Call call;
    std::optional<Answer> answer;
    std::coroutine_handle<> waiter;
  };
  class AnswerOf;

  // Records the call; the held entry when it must wait, else null.
  std::shared_ptr<Held> record(Call call);
  Answer answer(const Call& call);
  static void deliver(const std::shared_ptr<Held>& held, Answer answer);
  bool isUnavailable(Operation operation) const {
    return unavailable_[static_cast<int>(operation)];
  }

  QMap<Address, QByteArray> items_;
  QList<Call> calls_;
  bool unavailable_[3] = {false, false, false};
  QList<Address> unreadable_;
  bool holding_ = false;
  QList<std::shared_ptr<Held>> held_;
};

}  // namespace corvane::test
