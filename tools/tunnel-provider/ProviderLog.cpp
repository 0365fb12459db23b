#include "ProviderLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace corvane::provider {

namespace {
constexpr const char* kLogFileName = "CorvaneVPNDiagnostics.log";
}

ProviderLog::ProviderLog(QString appGroupDirectory)
    : file_(appGroupDirectory + QLatin1Char('/') + QLatin1String(kLogFileName)) {
  if (!QDir(appGroupDirectory).exists() && QDir().mkpath(appGroupDirectory)) {
    QFile::setPermissions(appGroupDirectory,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
}

void ProviderLog::append(const QString& message) const {
  const QString timestamp =
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
  QFile file(file_);
  const bool existed = file.exists();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  if (!existed) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write((timestamp + QStringLiteral(" provider: ") + message + QLatin1Char('\n')).toUtf8());
  file.close();
}

}  // namespace corvane::provider
