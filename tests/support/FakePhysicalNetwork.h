#pragma once

#include "platform/PhysicalNetwork.h"

namespace corvane::test {

// A path source that a test drives: nothing arrives until drivePath() is called.
class FakePhysicalNetwork final : public PhysicalNetwork {
  Q_OBJECT

 public:
  using PhysicalNetwork::PhysicalNetwork;

  void start() override { ++startCount_; }

  // Delivers `path` as the watcher's next update.
  void drivePath(const NetworkPath& path) { emit pathChanged(path); }

  int startCount() const { return startCount_; }

 private:
  int startCount_ = 0;
};

}  // namespace corvane::test
