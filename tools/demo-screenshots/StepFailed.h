#pragma once

#include <stdexcept>

namespace corvane::shots {

// A step of a shot that did not come about; its message names what did not come.
class StepFailed final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace corvane::shots
