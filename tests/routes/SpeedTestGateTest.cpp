/*
 * Checks the gate that lets one speed test run at a time and holds the next back for 20 seconds
 * after a finish. The current time is passed in, so nothing here waits.
 */
#include <gtest/gtest.h>

#include "routes/SpeedTestGate.h"

namespace corvane {
namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC);

TEST(SpeedTestGateTest, RemainingCooldownAndBeginning) {
  struct Row {
    const char* name;
    std::optional<qint64> cooldownEndsInMs;  // relative to now; none: no cooldown
    bool running;
    qint64 remaining;
    bool begins;
  };
  const Row rows[] = {
      {"no cooldown", std::nullopt, false, 0, true},
      {"no cooldown but running", std::nullopt, true, 0, false},
      {"0.3 s left rounds up", 300, false, 1, false},
      {"exactly at the end", 0, false, 0, true},
      {"0.5 s past", -500, false, 0, true},
      {"15 s left", 15'000, false, 15, false},
      {"14.001 s left", 14'001, false, 15, false},
      {"past cooldown but running", -5'000, true, 0, false},
      // The wall clock was set back by an hour: never more than one cooldown.
      {"completion in the future", 3'600'000, false, 20, false},
  };
  for (const Row& row : rows) {
    std::optional<QDateTime> lastCompleted;
    // The gate takes the completion time, not the end of the cooldown: an end in 300 ms means
    // completed 19.7 s ago.
    if (row.cooldownEndsInMs) lastCompleted = kNow.addMSecs(*row.cooldownEndsInMs - 20'000);
    SpeedTestGate gate(lastCompleted);
    // Begins a day later, when the cooldown of any row is over, so the gate is running with its
    // completion time still set.
    if (row.running) ASSERT_TRUE(gate.tryBegin(kNow.addSecs(3600 * 24))) << row.name;
    EXPECT_EQ(gate.remainingCooldownSeconds(kNow), row.remaining) << row.name;
    // tryBegin() changes the gate, so the remaining time is read before it and the running state
    // after it.
    EXPECT_EQ(gate.tryBegin(kNow), row.begins) << row.name;
    EXPECT_EQ(gate.isRunning(), row.begins || row.running) << row.name;
  }
}

TEST(SpeedTestGateTest, FinishStartsTheCooldownAndTimeEndsIt) {
  SpeedTestGate gate;
  ASSERT_TRUE(gate.tryBegin(kNow));
  EXPECT_FALSE(gate.tryBegin(kNow));
  gate.finish(kNow);
  EXPECT_FALSE(gate.isRunning());
  EXPECT_EQ(gate.remainingCooldownSeconds(kNow), 20);
  EXPECT_FALSE(gate.tryBegin(kNow.addMSecs(19'700)));
  EXPECT_EQ(gate.remainingCooldownSeconds(kNow.addMSecs(19'700)), 1);
  EXPECT_TRUE(gate.tryBegin(kNow.addSecs(20)));
}

TEST(SpeedTestGateTest, ClockSetBackBlocksForOneCooldownAtMost) {
  SpeedTestGate gate(kNow);  // finished "now" by a clock that is about to be set back a day
  const QDateTime setBack = kNow.addDays(-1);
  // This first query with the earlier time restarts the cooldown from there. Ten seconds later 10
  // remain; a mere cap would still say 20.
  EXPECT_EQ(gate.remainingCooldownSeconds(setBack), 20);
  EXPECT_FALSE(gate.tryBegin(setBack.addSecs(10)));
  EXPECT_EQ(gate.remainingCooldownSeconds(setBack.addSecs(10)), 10);
  EXPECT_TRUE(gate.tryBegin(setBack.addSecs(20)));
}

}  // namespace
}  // namespace corvane
