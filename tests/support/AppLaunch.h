#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace corvane::test {

// The built application: test programs live in <build>/tests (or deeper), the application in
// <build>/bin. Empty when it is not built.
inline QString applicationPath() {
  QDir directory(QCoreApplication::applicationDirPath());
  for (int level = 0; level < 4; ++level) {
    const QString candidate = directory.absoluteFilePath(QStringLiteral("bin/corvane-vpn"));
    if (QFileInfo(candidate).isExecutable()) return candidate;
    if (!directory.cdUp()) break;
  }
  return {};
}

// The environment of an application run whose home, XDG folders and runtime folder (user-only)
// all lie in `dir`, offscreen. The instance lock and socket go to
// <dir>/XDG_RUNTIME_DIR/corvane-app.
inline QProcessEnvironment isolatedAppEnvironment(const QTemporaryDir& dir) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                               "XDG_RUNTIME_DIR"}) {
    const QString path = dir.filePath(QString::fromLatin1(variable));
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner);
    environment.insert(QString::fromLatin1(variable), path);
  }
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

}  // namespace corvane::test
