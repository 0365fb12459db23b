#pragma once

#include "support/AppError.h"

namespace corvane {

// Why the tunnel provider cannot be used yet. The description is in the interface language.
class MacSystemExtensionActivationError final : public AppError {
 public:
  enum class Case {
    moveToApplications,
    activationAlreadyInProgress,
    approvalRequired,
    restartRequired
  };

  explicit MacSystemExtensionActivationError(Case which);
  Case which() const { return which_; }

  // The English text of a case, before translation.
  static QString englishDescription(Case which);

 private:
  Case which_;
};

// A request to the system about the provider failed; code and text come from the system.
class SystemExtensionRequestError final : public AppError {
 public:
  SystemExtensionRequestError(int code, QString description)
      : AppError(std::move(description)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace corvane
