#include "support/SleepWhileAlive.h"

#include <gtest/gtest.h>

#include <QObject>
#include <optional>

#include "support/RunSync.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

QCoro::Task<void> sleepInto(QPointer<QObject> owner, std::chrono::milliseconds duration,
                            std::optional<bool>* passed) {
  *passed = co_await sleepWhileAlive(owner, duration);
}

// The whole time passes while the owner lives.
TEST(SleepWhileAliveTest, TheWholeTimePassesWhileTheOwnerLives) {
  QObject owner;
  EXPECT_TRUE(test::runSync(sleepWhileAlive(&owner, 30ms)));
}

// When the owner goes first, or is gone already, the sleep ends at once, without a turn of the
// event loop: nothing stays suspended after the owner.
TEST(SleepWhileAliveTest, EndsAtOnceWhenTheOwnerGoes) {
  for (const bool goneBefore : {false, true}) {
    SCOPED_TRACE(goneBefore ? "gone before" : "goes while sleeping");
    auto* owner = new QObject;
    if (goneBefore) delete owner;
    std::optional<bool> passed;
    QCoro::Task<void> sleeping = sleepInto(goneBefore ? nullptr : owner, 1h, &passed);
    if (!goneBefore) {
      EXPECT_FALSE(passed.has_value());
      delete owner;
    }
    EXPECT_EQ(passed, false);
  }
}

}  // namespace
}  // namespace corvane
