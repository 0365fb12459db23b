#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <optional>

namespace corvane {

// Typed access to the user's preferences: an INI file, keys exactly as the product names them.
// A value of another type than asked for reads as absent; a missing key is never `false` or 0.
class Preferences final {
 public:
  explicit Preferences(const QString& filePath);
  Q_DISABLE_COPY_MOVE(Preferences)

  bool contains(const QString& key) const;

  std::optional<bool> boolValue(const QString& key) const;
  std::optional<qint64> int64Value(const QString& key) const;
  std::optional<double> doubleValue(const QString& key) const;
  std::optional<QString> stringValue(const QString& key) const;
  std::optional<QByteArray> bytesValue(const QString& key) const;

  void setBool(const QString& key, bool value);
  void setInt64(const QString& key, qint64 value);
  void setDouble(const QString& key, double value);
  void setString(const QString& key, const QString& value);
  void setBytes(const QString& key, const QByteArray& value);
  void remove(const QString& key);

  // Writes pending changes to disk and reloads changes made by others.
  void sync();
  QString filePath() const;

 private:
  QVariant raw(const QString& key) const;
  mutable QSettings settings_;
};

}  // namespace corvane
