#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>

#include "platform/SecretStore.h"

namespace corvane::test {

// In-memory SecretStore that records every call and can be made unavailable per operation.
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

  ReadResult read(const QString& service, const QString& account) override;
  bool replace(const QString& service, const QString& account, const QByteArray& value) override;
  Status remove(const QString& service, const QString& account) override;

  // Makes every later call of `operation` report `unavailable` (and change nothing) until
  // cleared with false.
  void setUnavailable(Operation operation, bool unavailable = true);
  // All three operations at once: a locked or missing keyring.
  void setAllUnavailable(bool unavailable = true);
  // Reads of one item report `unavailable` until cleared with false (an item in a locked
  // collection while others stay readable).
  void setUnreadable(const QString& service, const QString& account, bool unreadable = true);

  // Direct access to the contents, bypassing the call log.
  void put(const QString& service, const QString& account, const QByteArray& value);
  std::optional<QByteArray> value(const QString& service, const QString& account) const;
  const QMap<Address, QByteArray>& items() const { return items_; }

  const QList<Call>& calls() const { return calls_; }
  qsizetype callCount(Operation operation) const;
  void clearCalls() { calls_.clear(); }

 private:
  QMap<Address, QByteArray> items_;
  QList<Call> calls_;
  bool unavailable_[3] = {false, false, false};
  QList<Address> unreadable_;
};

}  // namespace corvane::test
