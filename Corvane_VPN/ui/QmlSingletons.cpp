/*
 * Keeps the objects behind the QML singletons, by engine and name, and records which names are
 * registered.
 */
#include "ui/QmlSingletons.h"

#include <QHash>
#include <QPointer>
#include <QSet>

namespace corvane::QmlSingletons::detail {

namespace {

using Objects = QHash<QString, QPointer<QObject>>;

QHash<QQmlEngine*, Objects>& objectsByEngine() {
  static QHash<QQmlEngine*, Objects> map;
  return map;
}

}  // namespace

void remember(QQmlEngine& engine, const QString& name, QObject* object) {
  auto& map = objectsByEngine();
  // The first name connects the cleanup, so a later engine at the same address inherits nothing.
  if (!map.contains(&engine)) {
    QObject::connect(&engine, &QObject::destroyed,
                     [engine = &engine] { objectsByEngine().remove(engine); });
  }
  map[&engine].insert(name, object);
}

QObject* lookup(QQmlEngine* engine, const QString& name) {
  // An unknown engine, an unknown name and a destroyed object all give null.
  return objectsByEngine().value(engine).value(name).data();
}

bool claimRegistration(const QString& name) {
  static QSet<QString> registered;
  if (registered.contains(name)) return false;
  registered.insert(name);
  return true;
}

}  // namespace corvane::QmlSingletons::detail
