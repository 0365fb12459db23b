#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <QtGlobal>

namespace corvane::test {

// A disk that runs out of room, for the files this process writes while the object lives: the
// process's file-size limit (RLIMIT_FSIZE) is lowered to `bytes`, so a write past it fails with
// EFBIG part-way, as on a full disk (SIGXFSZ, which would end the process, is ignored meanwhile).
// Processes started meanwhile inherit both. Nothing else in the test process may write files while
// it lives; the previous limit and signal action come back at its end.
class FileSizeLimit final {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  Q_DISABLE_COPY_MOVE(FileSizeLimit)

 private:
  rlimit previousLimit_{};
  struct sigaction previousAction_ {};
};

}  // namespace corvane::test
