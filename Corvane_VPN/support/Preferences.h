#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

#include "support/SerialFileWork.h"

namespace corvane {

// Typed access to the user's preferences: an INI file, keys exactly as the product names them.
// A value of another type than asked for reads as absent; a missing key is never `false` or 0.
//
// A change is in effect at once and saved soon after (when control returns to the event loop), at
// sync() and when the object goes. The file is replaced whole or not at all: a save that cannot
// write everything (a full disk) leaves the last complete file, and its changes stay in effect
// here and go with the next save. A file that is not INI text (damaged from outside) is set aside
// as "<file>.damaged-<time>" and the preferences start empty.
//
// The saves soon after a change run on a worker thread (they end in fsync), one at a time; changes
// made meanwhile are in effect at once and go with the next save. sync() and the save when the
// object goes wait for a save in flight and save on the calling thread. Lives on one thread.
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
  QVariant raw(const QString& key) const;
  // The change made while a save was in flight that decides `key`, if any: its own, or the
  // removal of a key above it.
  std::optional<std::optional<QVariant>> deferredChange(const QString& key) const;
  void record(const QString& key, std::optional<QVariant> value);
  void apply(const QString& key, const std::optional<QVariant>& value);
  // After a failed save QSettings may have dropped the changes; they are given to it again.
  void reapplyIfNeeded();
  // Starts a save on the worker thread; its end comes back through saveEnded().
  void startSave();
  void saveEnded(bool complete);
  // Waits for a save in flight and takes in its outcome.
  void awaitSaveInFlight();
  // Makes the file hold every change, on this thread. Returns whether it does.
  bool save();
  // Hands QSettings' changes to the file (`settings_` must not change meanwhile) and checks the
  // new file; a cut one gives way to the last complete one. Returns whether it holds every change.
  static bool writeChecked(const QString& filePath, bool onlyRemovals);

  QString filePath_;
  mutable QSettings settings_;
  // What changed since the file last held everything; none: the key was removed.
  QMap<QString, std::optional<QVariant>> unsaved_;
  // After a failed save QSettings may take the changes for written and drop them when it next reads
  // the file (its old content again); they are given to it again before the next save.
  bool reapplyUnsaved_ = false;
  bool saveScheduled_ = false;
  // Changes made while a save is in flight: in effect for readers, given to `settings_` (and to
  // `unsaved_`) once the save has ended, since the save checks the file against `settings_`.
  QMap<QString, std::optional<QVariant>> deferred_;
  // Every value as it was when the save in flight began. QSettings holds a file's lock through its
  // whole write, readers too: while a save runs, reads are answered from here instead.
  std::optional<QMap<QString, QVariant>> savingView_;
  // Receives QSettings' own save requests (it would write unchecked) and the scheduled saves, and
  // follows the save in flight.
  std::unique_ptr<QObject> saver_;
  // Declared last: gone first, so nothing above is gone while a save still runs.
  SerialFileWork files_;
};

}  // namespace corvane
