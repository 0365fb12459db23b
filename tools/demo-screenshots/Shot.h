#pragma once

#include <functional>

#include "Launch.h"

namespace corvane::shots {

class Driver;
class ShotBackend;

// One picture: the file name, the state before launch, the steps after it.
struct Shot {
  const char* name;
  Launch launch;
  std::function<void(Driver&)> steps;
  // Answers of this shot's backend that differ from the development backend's own.
  std::function<void(ShotBackend&)> backend = nullptr;
};

}  // namespace corvane::shots
