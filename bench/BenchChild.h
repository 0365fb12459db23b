#pragma once

#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace corvane::bench {

// The environment of a measured child process: this one's, with a private home and its XDG
// folders under `home`, the offscreen platform and the software renderer.
inline QProcessEnvironment childEnvironment(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
  return env;
}

}  // namespace corvane::bench
