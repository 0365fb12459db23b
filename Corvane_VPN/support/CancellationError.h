#pragma once

#include "support/AppError.h"

namespace corvane {

// Work whose result no longer matters (the account changed while it ran). Callers stay silent.
class CancellationError final : public AppError {
 public:
  CancellationError() : AppError(QStringLiteral("The operation was cancelled.")) {}
};

}  // namespace corvane
