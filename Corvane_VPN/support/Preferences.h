#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "support/SerialFileWork.h"

namespace corvane {

// Typed access to the user's preferences: an INI file as QSettings writes it, keys exactly as the
// product names them. A value of another type than asked for reads as absent; a missing key is
// never `false` or 0. Keys are QSettings keys: "a/b" is b in group a, and removing a key removes
// the keys below it too.
//
// The values live here; the file is a copy of them. A change is in effect at once and saved soon
// after (when control returns to the event loop), at sync() and when the object goes. The file is
// never written in place: a save writes a new file beside it, reads it back, and only a complete
// one takes the file's name (then the folder is synced, so that a power cut keeps it). A save that
// cannot write everything (a full disk) leaves the last complete file; every change since, removals
// too, stays in effect here and goes with the next save. A file that is not INI text (damaged from
// outside) is set aside as "<file>.damaged-<time>" and the preferences start empty.
//
// The saves soon after a change run on a worker thread (they end in fsync), one at a time, in
// order; changes made meanwhile go with the next save. sync() and the save when the object goes
// wait for a save in flight and save on the calling thread. Lives on one thread.
class Preferences final {
 public:
  explicit Preferences(const QString& filePath);
  ~Preferences();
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

  // Saves the changes not saved yet, or (when there are none) reloads changes made by others.
  // Returns whether the file holds every change.
  bool sync();
  QString filePath() const;

 private:
  class Saver;

  QVariant raw(const QString& key) const;
  void set(const QString& key, const QVariant& value);
  // Counts a change and schedules the save that follows it.
  void changed();
  // Starts a save on the worker thread; its end comes back through saveEnded().
  void startSave();
  void saveEnded(quint64 change, bool complete);
  // Waits for a save in flight and takes in its outcome.
  void awaitSaveInFlight();

  QString filePath_;
  // Every key and value, as QSettings reads and writes them.
  QMap<QString, QVariant> values_;
  // The number of changes made, and how many of them the file holds.
  quint64 changes_ = 0;
  quint64 savedChanges_ = 0;
  // Schedules the saves and follows the one in flight.
  std::unique_ptr<Saver> saver_;
  // Declared last: gone first, so nothing above is gone while a save still runs.
  SerialFileWork files_;
};

}  // namespace corvane
