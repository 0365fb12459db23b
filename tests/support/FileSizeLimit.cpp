/*
 * Swaps the signal action and the size limit on construction and undoes both in reverse order.
 */
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace corvane::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction_), 0);
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit_), 0);
  rlimit lowered = previousLimit_;
  // Only the soft limit moves: an unprivileged process could not raise a lowered hard limit again.
  lowered.rlim_cur = bytes;
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
  ::sigaction(SIGXFSZ, &previousAction_, nullptr);
}

}  // namespace corvane::test
