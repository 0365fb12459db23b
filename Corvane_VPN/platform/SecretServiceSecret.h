#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QMap>
#include <QMetaType>
#include <QString>

namespace corvane {

// A secret as it crosses the bus, the Secret Service's struct (oayays): the session it is
// encrypted for, the cipher's parameters (the IV), the encrypted value and its content type.
struct SecretServiceSecret {
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;

  // Registers this struct, the item-to-secret map a{o(oayays)} and the attribute map a{ss} with
  // Qt D-Bus. Idempotent.
  static void registerDBusTypes();
};

// a{o(oayays)}: the answer of GetSecrets.
using SecretServiceSecrets = QMap<QDBusObjectPath, SecretServiceSecret>;
// a{ss}: an item's attributes.
using SecretServiceAttributes = QMap<QString, QString>;

QDBusArgument& operator<<(QDBusArgument& argument, const SecretServiceSecret& secret);
const QDBusArgument& operator>>(const QDBusArgument& argument, SecretServiceSecret& secret);

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::SecretServiceSecret)
