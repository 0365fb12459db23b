/*
 * Lets Qt D-Bus carry secrets and their maps: the two operators write and read the same four
 * fields, so a change of order in one must be made in the other.
 */
#include "platform/SecretServiceSecret.h"

#include <QDBusMetaType>

namespace corvane {

void SecretServiceSecret::registerDBusTypes() {
  // The initialiser runs on the first call only, so later calls cost nothing.
  static const bool registered = [] {
    qDBusRegisterMetaType<SecretServiceSecret>();
    qDBusRegisterMetaType<SecretServiceSecrets>();
    qDBusRegisterMetaType<SecretServiceAttributes>();
    return true;
  }();
  Q_UNUSED(registered);
}

QDBusArgument& operator<<(QDBusArgument& argument, const SecretServiceSecret& secret) {
  argument.beginStructure();
  argument << secret.session << secret.parameters << secret.value << secret.contentType;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretServiceSecret& secret) {
  argument.beginStructure();
  argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
  argument.endStructure();
  return argument;
}

}  // namespace corvane
