#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace corvane {

// Gives QML typed singletons in the module "Corvane 1.0" that are the product's existing objects.
// Each engine gets its own objects, so tests can load screens over fresh models side by side.
// The objects stay owned by C++.
namespace QmlSingletons {

namespace detail {
void remember(QQmlEngine& engine, const QString& name, QObject* object);
QObject* lookup(QQmlEngine* engine, const QString& name);
bool claimRegistration(const QString& name);
}  // namespace detail

inline constexpr char kModule[] = "Corvane";

// Makes `object` the singleton `name` in `engine`. Call before loading QML into the engine.
template <typename T>
void expose(QQmlEngine& engine, const char* name, T* object) {
  const QString key = QString::fromLatin1(name);
  detail::remember(engine, key, object);
  if (detail::claimRegistration(key)) {
    qmlRegisterSingletonType<T>(kModule, 1, 0, name, [key](QQmlEngine* qml, QJSEngine*) {
      QObject* found = detail::lookup(qml, key);
      if (found) QJSEngine::setObjectOwnership(found, QJSEngine::CppOwnership);
      return found;
    });
  }
}

}  // namespace QmlSingletons

}  // namespace corvane
