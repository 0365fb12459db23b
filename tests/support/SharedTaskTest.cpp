/*
 * Checks that calls to one SharedTask made during a flight share its value or its exception, that
 * a call made after the flight has ended starts a new one, and that a detached task may throw. The
 * helper coroutines count their starts in a Counter and then sleep, which leaves time for more
 * callers to join. runSync drives a coroutine to its end from the plain test body.
 */
#include "support/SharedTask.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <stdexcept>

#include "support/Detach.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

struct Counter {
  int runs = 0;
};

QCoro::Task<int> slowValue(Counter* counter, int value) {
  ++counter->runs;
  co_await QCoro::sleepFor(30ms);
  co_return value;
}

QCoro::Task<int> slowFailure(Counter* counter) {
  ++counter->runs;
  co_await QCoro::sleepFor(30ms);
  throw std::runtime_error("refresh failed");
}

QCoro::Task<std::vector<int>> awaitThree(SharedTask<int>* shared, SharedTask<int>::Starter start) {
  // All three runs are requested before the first co_await, so they overlap; awaiting each one
  // before requesting the next would give separate flights.
  auto a = shared->run(start);
  auto b = shared->run(start);
  auto c = shared->run(start);
  std::vector<int> values;
  values.push_back(co_await a);
  values.push_back(co_await b);
  values.push_back(co_await c);
  co_return values;
}

QCoro::Task<std::vector<std::string>> awaitThreeFailures(SharedTask<int>* shared,
                                                         SharedTask<int>::Starter start) {
  auto a = shared->run(start);
  auto b = shared->run(start);
  auto c = shared->run(start);
  std::vector<std::string> messages;
  // Pointers, because a QCoro task can be moved but not copied. An awaiter that gets a value adds
  // "no error", so it shows in the comparison.
  for (auto* task : {&a, &b, &c}) {
    try {
      co_await *task;
      messages.emplace_back("no error");
    } catch (const std::runtime_error& error) {
      messages.emplace_back(error.what());
    }
  }
  co_return messages;
}

TEST(SharedTaskTest, ConcurrentAwaitersShareOneFlightAndItsValue) {
  SharedTask<int> shared;
  Counter counter;
  const auto values =
      test::runSync(awaitThree(&shared, [&counter] { return slowValue(&counter, 42); }));
  EXPECT_EQ(counter.runs, 1);
  EXPECT_EQ(values, (std::vector<int>{42, 42, 42}));
  EXPECT_FALSE(shared.isRunning());
}

TEST(SharedTaskTest, ConcurrentAwaitersShareOneFailure) {
  SharedTask<int> shared;
  Counter counter;
  const auto messages =
      test::runSync(awaitThreeFailures(&shared, [&counter] { return slowFailure(&counter); }));
  EXPECT_EQ(counter.runs, 1);
  EXPECT_EQ(messages, (std::vector<std::string>(3, "refresh failed")));
}

TEST(SharedTaskTest, AFlightAfterTheFirstEndsRunsAgain) {
  SharedTask<int> shared;
  Counter counter;
  auto start = [&counter] { return slowValue(&counter, 7); };
  EXPECT_EQ(test::runSync(shared.run(start)), 7);
  // The first runSync returned only once its flight was over, so this call has none to join and
  // takes runs from 1 to 2.
  EXPECT_EQ(test::runSync(shared.run(start)), 7);
  EXPECT_EQ(counter.runs, 2);
}

TEST(SharedTaskTest, AFailedFlightDoesNotStickForLaterCallers) {
  SharedTask<int> shared;
  Counter counter;
  EXPECT_THROW(test::runSync(shared.run([&counter] { return slowFailure(&counter); })),
               std::runtime_error);
  // This starter yields 3, which can only come from a new flight.
  EXPECT_EQ(test::runSync(shared.run([&counter] { return slowValue(&counter, 3); })), 3);
}

QCoro::Task<void> throwsLater(bool* reached) {
  co_await QCoro::sleepFor(10ms);
  *reached = true;
  throw std::runtime_error("nobody is listening");
}

TEST(DetachTest, AThrowingTaskRunsToItsEndWithoutCrashing) {
  bool reached = false;
  detach(throwsLater(&reached));
  EXPECT_TRUE(test::waitUntil([&] { return reached; }));
  // Let the wrapper observe the exception.
  test::runSync(QCoro::sleepFor(20ms));
}

}  // namespace
}  // namespace corvane
