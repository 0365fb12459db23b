#pragma once

#include <QString>
#include <optional>

namespace corvane {

// Files of the product's that were damaged from outside and cannot be used.
namespace DamagedFiles {

// Renames the file at `path` to "<path>.damaged-<UTC time, yyyyMMdd-HHmmsszzz>", kept as it is for
// a look later, so that the product can start again from nothing instead of failing for good or
// overwriting it. Returns the new name, or none when the file could not be renamed.
std::optional<QString> setAside(const QString& path);

}  // namespace DamagedFiles

}  // namespace corvane
