#pragma once

#include <QString>
#include <optional>

#include "support/Preferences.h"
#include "support/StrictJsonError.h"

namespace corvane {

// One wire value kept in the preferences as the JSON of its own encoding (re-encoded from the
// decoded value, never the raw answer). No expiry and no format version: an entry that no longer
// decodes reads as absent and stays until it is overwritten.
template <typename Value>
class PreferenceCache final {
 public:
  PreferenceCache(Preferences& preferences, QString key)
      : preferences_(preferences), key_(std::move(key)) {}
  Q_DISABLE_COPY_MOVE(PreferenceCache)

  const QString& key() const { return key_; }

  std::optional<Value> load() const {
    const auto data = preferences_.bytesValue(key_);
    if (!data) return std::nullopt;
    try {
      return Value::fromJson(*data);
    } catch (const StrictJsonError&) {
      return std::nullopt;
    }
  }

  void save(const Value& value) { preferences_.setBytes(key_, value.toJson()); }

  void remove() { preferences_.remove(key_); }

 private:
  Preferences& preferences_;
  QString key_;
};

}  // namespace corvane
