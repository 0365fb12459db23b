#pragma once

#include <QString>

#include "support/AppError.h"
#include "support/StrictJsonPath.h"

namespace corvane {

// A body that breaks the wire rules: invalid JSON, a missing required key, a null where a value
// is required, a value of the wrong JSON form, or an integer with a fraction or out of range.
// The description names the failing key path, e.g. "nodes[3].host: required key is missing".
class StrictJsonError final : public AppError {
 public:
  StrictJsonError(const StrictJsonPath& path, const QString& reason)
      : StrictJsonError(path.toString(), reason) {}
  StrictJsonError(QString path, QString reason)
      : AppError(path.isEmpty() ? reason : path + QStringLiteral(": ") + reason),
        path_(std::move(path)),
        reason_(std::move(reason)) {}

  const QString& path() const noexcept { return path_; }
  const QString& reason() const noexcept { return reason_; }

 private:
  QString path_;
  QString reason_;
};

}  // namespace corvane
