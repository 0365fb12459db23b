#include "support/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace corvane {

namespace {

// INI files keep every value as text; after a reload a typed value comes back as QString.
std::optional<QString> asText(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return value.toString();
  return std::nullopt;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file holds the device identifier and account details: readable by the user only. It exists
// (empty) before the first write, because every later write replaces it keeping its mode.
void restrictToOwner(const QString& filePath) {
  const QFileInfo info(filePath);
  if (!info.absoluteDir().exists()) {
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(), kOwnerOnly | QFileDevice::ExeOwner);
  }
  if (!info.exists()) {
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
  }
  QFile::setPermissions(filePath, kOwnerOnly);
}

}  // namespace

Preferences::Preferences(const QString& filePath) : settings_(filePath, QSettings::IniFormat) {
  restrictToOwner(filePath);
}

QVariant Preferences::raw(const QString& key) const { return settings_.value(key); }

bool Preferences::contains(const QString& key) const { return settings_.contains(key); }

std::optional<bool> Preferences::boolValue(const QString& key) const {
  const QVariant value = raw(key);
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (const auto text = asText(value)) {
    if (*text == QLatin1String("true")) return true;
    if (*text == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

std::optional<qint64> Preferences::int64Value(const QString& key) const {
  const QVariant value = raw(key);
  switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
      return value.toLongLong();
    default:
      break;
  }
  if (const auto text = asText(value)) {
    bool ok = false;
    const qint64 number = text->toLongLong(&ok);
    if (ok) return number;
  }
  return std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString& key) const {
  const QVariant value = raw(key);
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
      return value.toDouble();
    default:
      break;
  }
  if (const auto text = asText(value)) {
    bool ok = false;
    const double number = text->toDouble(&ok);
    if (ok && std::isfinite(number)) return number;
  }
  return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString& key) const {
  return asText(raw(key));
}

std::optional<QByteArray> Preferences::bytesValue(const QString& key) const {
  const QVariant value = raw(key);
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
  return std::nullopt;
}

void Preferences::setBool(const QString& key, bool value) { settings_.setValue(key, value); }

void Preferences::setInt64(const QString& key, qint64 value) {
  settings_.setValue(key, QVariant::fromValue<qlonglong>(value));
}

void Preferences::setDouble(const QString& key, double value) {
  // Shortest text that reads back as the same double.
  settings_.setValue(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void Preferences::setString(const QString& key, const QString& value) {
  settings_.setValue(key, value);
}

void Preferences::setBytes(const QString& key, const QByteArray& value) {
  settings_.setValue(key, value);
}

void Preferences::remove(const QString& key) { settings_.remove(key); }

void Preferences::sync() { settings_.sync(); }

QString Preferences::filePath() const { return settings_.fileName(); }

}  // namespace corvane
