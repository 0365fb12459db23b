/*
 * Shows, focuses and hides a real window and checks that the scene phase follows.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWindow>

#include "platform/ScenePhase.h"
#include "support/RunSync.h"

namespace corvane {
namespace {

TEST(ScenePhaseTest, FollowsThePopoversVisibilityAndFocus) {
  QWindow popover;
  popover.resize(280, 460);
  ApplicationScenePhase phase(&popover);
  QSignalSpy changes(&phase, &ScenePhase::activeChanged);
  EXPECT_FALSE(phase.isActive());

  popover.show();
  popover.requestActivate();
  ASSERT_TRUE(test::waitUntil([&] { return phase.isActive(); }));

  popover.hide();
  ASSERT_TRUE(test::waitUntil([&] { return !phase.isActive(); }));
  // One announcement per real change.
  ASSERT_GE(changes.size(), 2);
  // Focus may come and go more than once on the way, so the values must alternate but their number
  // is left open.
  for (qsizetype i = 1; i < changes.size(); ++i) {
    EXPECT_NE(changes.at(i).at(0).toBool(), changes.at(i - 1).at(0).toBool()) << i;
  }
}

}  // namespace
}  // namespace corvane
