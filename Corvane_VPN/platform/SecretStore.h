#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace corvane {

// The user's secret storage: small opaque values, each addressed by a service and an account
// text. Calls never ask the user anything and never hold up the calling thread: each answers
// through its task, within a bound a person can wait (a storage that has not answered by then
// counts as unavailable).
//
// Calls made on one store take effect in the order they were made, whether or not the caller
// awaits them: a read made after a replace or a remove sees its result. A store may go while
// calls are in flight; those calls then end as unavailable.
//
// "Unavailable" (no storage service, a locked store, a transport error, no answer in time) is
// always its own outcome and never reads as "not found": a caller that cannot look must not
// conclude that nothing is stored.
class SecretStore {
 public:
  enum class Status { found, notFound, unavailable };

  struct ReadResult {
    Status status = Status::notFound;
    QByteArray value;  // The stored bytes when `status` is `found` (may be empty).
  };

  virtual ~SecretStore() = default;

  // The value stored under (service, account): `found` with its bytes, `notFound` when no such
  // item exists, `unavailable` when the storage could not be asked or the item is locked.
  virtual QCoro::Task<ReadResult> read(QString service, QString account) = 0;

  // Stores `value` under (service, account), replacing any earlier value in place: the old value
  // stays readable until the new one is stored, and a failed call leaves it untouched. False when
  // the storage is unavailable and nothing was changed.
  virtual QCoro::Task<bool> replace(QString service, QString account, QByteArray value) = 0;

  // Removes the item under (service, account): `found` when one was removed, `notFound` when
  // there was none, `unavailable` when the storage could not be asked (the item may remain).
  virtual QCoro::Task<Status> remove(QString service, QString account) = 0;

 protected:
  SecretStore() = default;
};

}  // namespace corvane
