#include "ui/account/MePullRefreshController.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTest>
#include <memory>

#include "l10n/AppLanguage.h"
#include "app/Palette.h"
#include "support/RunSync.h"
#include "support/ManualDelay.h"
#include "ui/account/MePullRefreshHeader.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Controller = MePullRefreshController;

const QColor kNeutral(60, 60, 67, 153);

// A refresh whose outcome the test decides: each run waits until finish() is called. A run still
// waiting when the test ends fails.
class HeldRefresh {
 public:
  ~HeldRefresh() {
    if (promise_) finish(false);
  }
  Controller::RefreshAction action() {
    return [this] { return run(this); };
  }
  void finish(bool succeeded) {
    promise_->addResult(succeeded);
    promise_->finish();
    promise_.reset();
  }
  // Runs whose caller has had the answer.
  int answered() const { return *answered_; }
  int runs = 0;

 private:
  static QCoro::Task<bool> run(HeldRefresh* self) {
    ++self->runs;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    self->promise_ = promise;
    // The fixture may be gone when the answer arrives: nothing of it is touched after the wait.
    const std::shared_ptr<int> answered = self->answered_;
    const bool succeeded = co_await promise->future();
    ++*answered;
    co_return succeeded;
  }
  std::shared_ptr<QPromise<bool>> promise_;
  std::shared_ptr<int> answered_ = std::make_shared<int>(0);
};

class MePullRefreshControllerTest : public ::testing::Test {
 protected:
  MePullRefreshControllerTest() { resetCurrentAppLanguageForTesting(); }

  // One drag from the top straight down by `dy`, in three moves, then released.
  void pull(qreal dy) {
    controller.dragMoved({0, 10});
    controller.dragMoved({0, dy / 2});
    controller.dragMoved({0, dy});
    controller.dragEnded({0, dy});
  }

  // Moves the delay's time on and lets the woken waits run.
  void advance(std::chrono::milliseconds by) { delay.advance(by); }

  HeldRefresh refresh;
  test::ManualDelay delay;
  Controller controller{refresh.action(), delay, kNeutral};
};

TEST_F(MePullRefreshControllerTest, PullFollowsTheDragBeyondTheRevealDistance) {
  struct Row {
    qreal dy;
    qreal pull;
    qreal column;
  };
  const Row rows[] = {
      {6, 0, 0},
      {58, 0, 0},
      {100, 24.36, 16.0776},  // (100 − 58) × 0.58, the column 0.66 of it
      {350, 169.36, 111.7776},
      {358, 174, 114.84},
      {400, 198.36, 130.9176},
      {486, 248, 132},  // the column never goes beyond 132
      {2000, 248, 132},
  };
  for (const Row& row : rows) {
    controller.dragMoved({0, 10});
    controller.dragMoved({0, row.dy});
    EXPECT_NEAR(controller.pullOffset(), row.pull, 1e-9) << row.dy;
    EXPECT_NEAR(controller.pullHeaderHeight(), row.column, 1e-9) << row.dy;
    controller.dragCanceled();
    EXPECT_EQ(controller.pullOffset(), 0);
  }
  EXPECT_EQ(refresh.runs, 0);
}

TEST_F(MePullRefreshControllerTest, MovesShorterThanTheMinimumDistanceAreNoGesture) {
  // A jitter of 5 pixels upwards is not yet the gesture, so its first change is downwards.
  controller.dragMoved({3, -4});
  controller.dragMoved({0, 400});
  EXPECT_NEAR(controller.pullOffset(), (400 - 58) * 0.58, 1e-9);
  controller.dragCanceled();

  // A press and release within 5 pixels is no gesture at all.
  controller.dragMoved({3, 4});
  controller.dragEnded({3, 4});
  EXPECT_EQ(controller.pullOffset(), 0);
  EXPECT_EQ(refresh.runs, 0);
}

TEST_F(MePullRefreshControllerTest, ReleaseAtTheTriggerRefreshesAndBelowSpringsBack) {
  pull(350);
  EXPECT_EQ(controller.pullOffset(), 0);
  EXPECT_EQ(refresh.runs, 0);

  pull(358);
  EXPECT_EQ(refresh.runs, 1);
  EXPECT_TRUE(controller.isRefreshing());
  EXPECT_EQ(controller.pullOffset(), Controller::kRefreshTriggerDistance);
  EXPECT_EQ(controller.pullHeaderHeight(), Controller::kRefreshHoldDistance);
  EXPECT_FALSE(controller.isScrollEnabled());
  EXPECT_EQ(controller.headerStatusText(), QStringLiteral("Refreshing..."));

  // Drags are ignored while the refresh runs.
  pull(500);
  EXPECT_EQ(refresh.runs, 1);
  refresh.finish(true);
}

TEST_F(MePullRefreshControllerTest, DragsThatMayNotPull) {
  // Started scrolled down: never pulls, even once the column reaches the top.
  controller.setScrollOffsetY(1.5);
  controller.dragMoved({0, 10});
  controller.setScrollOffsetY(0);
  controller.dragMoved({0, 400});
  EXPECT_EQ(controller.pullOffset(), 0);
  controller.dragEnded({0, 400});
  EXPECT_EQ(refresh.runs, 0);

  // Started upwards: never pulls during that drag.
  controller.dragMoved({0, -10});
  controller.dragMoved({0, 400});
  controller.dragEnded({0, 400});
  EXPECT_EQ(controller.pullOffset(), 0);
  EXPECT_EQ(refresh.runs, 0);

  // Scrolling away during a pull ends it.
  controller.dragMoved({0, 10});
  controller.dragMoved({0, 300});
  EXPECT_GT(controller.pullOffset(), 0);
  controller.setScrollOffsetY(5);
  controller.dragMoved({0, 320});
  EXPECT_EQ(controller.pullOffset(), 0);
  controller.setScrollOffsetY(0);
  controller.dragMoved({0, 400});
  controller.dragEnded({0, 400});
  EXPECT_EQ(refresh.runs, 0);

  // One point of scroll still counts as the top.
  controller.setScrollOffsetY(1);
  pull(400);
  EXPECT_EQ(refresh.runs, 1);
  refresh.finish(true);
}

TEST_F(MePullRefreshControllerTest, RefreshShowsUpdatedThenTheCooldownAnswersWithoutARequest) {
  pull(400);
  refresh.finish(true);
  ASSERT_TRUE(test::waitUntil([this] { return !controller.isRefreshing(); }));
  ASSERT_TRUE(controller.feedback().has_value());
  EXPECT_EQ(*controller.feedback(), (PullRefreshFeedback{QStringLiteral("Updated"), paletteGreen()}));
  EXPECT_EQ(controller.pullOffset(), Controller::kRefreshHoldDistance);
  EXPECT_EQ(controller.headerStatusText(), QStringLiteral("Updated"));
  EXPECT_FALSE(controller.isScrollEnabled());
  EXPECT_FALSE(controller.canPullRefresh());

  advance(Controller::kFeedbackDuration);
  EXPECT_FALSE(controller.hasFeedback());
  EXPECT_EQ(controller.pullOffset(), 0);
  EXPECT_TRUE(controller.isScrollEnabled());

  // Within the cooldown: past the trigger the header already says so; the release asks nothing.
  controller.dragMoved({0, 10});
  controller.dragMoved({0, 400});
  EXPECT_EQ(controller.headerStatusText(), QStringLiteral("Updated just now"));
  EXPECT_EQ(controller.headerAccent(), MePullRefreshHeader::orange());
  controller.dragEnded({0, 400});
  EXPECT_EQ(refresh.runs, 1);
  ASSERT_TRUE(controller.feedback().has_value());
  EXPECT_EQ(*controller.feedback(),
            (PullRefreshFeedback{QStringLiteral("Updated just now"), MePullRefreshHeader::orange()}));
  advance(Controller::kFeedbackDuration);
  EXPECT_FALSE(controller.hasFeedback());

  advance(Controller::kCooldown);
  EXPECT_TRUE(controller.canPullRefresh());
  pull(400);
  EXPECT_EQ(refresh.runs, 2);
  refresh.finish(true);
}

TEST_F(MePullRefreshControllerTest, FailedRefreshClaimsNoSuccessAndStartsNoCooldown) {
  pull(400);
  EXPECT_FALSE(controller.canPullRefresh());  // no second refresh while the first runs
  refresh.finish(false);
  ASSERT_TRUE(test::waitUntil([this] { return !controller.isRefreshing(); }));
  EXPECT_FALSE(controller.hasFeedback());
  EXPECT_EQ(controller.pullOffset(), 0);
  EXPECT_FALSE(controller.headerVisible());
  EXPECT_NE(controller.headerStatusText(), QStringLiteral("Updated"));
  EXPECT_TRUE(controller.isScrollEnabled());
  EXPECT_EQ(delay.pendingCount(), 0u);  // neither a result text nor a cooldown

  // Nothing was updated: past the trigger the header invites a release, and the release asks.
  EXPECT_TRUE(controller.canPullRefresh());
  controller.dragMoved({0, 10});
  controller.dragMoved({0, 400});
  EXPECT_EQ(controller.headerStatusText(), QStringLiteral("Release to refresh"));
  controller.dragEnded({0, 400});
  EXPECT_EQ(refresh.runs, 2);
  EXPECT_TRUE(controller.isRefreshing());

  // A success then cools down as always.
  refresh.finish(true);
  ASSERT_TRUE(test::waitUntil([this] { return !controller.isRefreshing(); }));
  EXPECT_FALSE(controller.canPullRefresh());
  advance(Controller::kFeedbackDuration);
  pull(400);
  EXPECT_EQ(refresh.runs, 2);
  ASSERT_TRUE(controller.feedback().has_value());
  EXPECT_EQ(controller.feedback()->text, QStringLiteral("Updated just now"));
}

TEST_F(MePullRefreshControllerTest, TimersEndQuietlyAfterTheScreenIsGone) {
  auto owned = std::make_unique<Controller>(refresh.action(), delay, kNeutral);
  owned->dragMoved({0, 10});
  owned->dragMoved({0, 400});
  owned->dragEnded({0, 400});
  owned.reset();
  refresh.finish(true);
  ASSERT_TRUE(test::waitUntil([&] { return refresh.answered() == 1; }));
  advance(Controller::kFeedbackDuration);
  advance(Controller::kCooldown);
  EXPECT_EQ(refresh.runs, 1);
}

TEST(MePullRefreshHeaderTest, HeaderFollowsItsInputs) {
  resetCurrentAppLanguageForTesting();
  const PullRefreshFeedback updated{QStringLiteral("Updated"), paletteGreen()};
  struct Row {
    const char* name;
    MePullRefreshHeader header;
    bool visible;
    qreal sheet;
    QString text;
    QColor accent;
    qreal bar;
    qreal arrow;
  };
  const auto h = [](qreal pull, bool refreshing = false, bool cooling = false,
                    std::optional<PullRefreshFeedback> feedback = std::nullopt) {
    MePullRefreshHeader header;
    header.pullOffset = pull;
    header.isRefreshing = refreshing;
    header.isCoolingDown = cooling;
    header.feedback = std::move(feedback);
    header.topInset = 0;
    return header;
  };
  const QString pullText = QStringLiteral("Pull to refresh");
  const QString release = QStringLiteral("Release to refresh");
  const Row rows[] = {
      {"idle", h(0), false, 46, pullText, kNeutral, 15.12, 0},
      {"8 is still hidden", h(8), false, 54, pullText, kNeutral, 15.12, 0},
      {"8.1 shows", h(8.1), true, 54.1, pullText, kNeutral, 15.12, 0},
      {"192 gives the largest sheet", h(192), true, 238, release, paletteGreen(), 84, 180},
      {"at the trigger", h(172), true, 218, release, paletteGreen(), 84, 180},
      {"at the trigger, cooling down", h(172, false, true), true, 218,
       QStringLiteral("Updated just now"), MePullRefreshHeader::orange(), 84, 180},
      {"below the trigger, cooling down", h(100, false, true), true, 146, pullText, kNeutral,
       84 * 100 / 172.0, 0},
      {"refreshing wins over feedback", h(172, true, false, updated), true, 148,
       QStringLiteral("Refreshing..."), paletteGreen(), 84, 180},
      {"feedback at the hold", h(132, false, false, updated), true, 140,
       QStringLiteral("Updated"), paletteGreen(), 84 * 132 / 172.0, 0},
      {"negative pull", h(-60), false, 0, pullText, kNeutral, 15.12, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.header.isVisible(), row.visible) << row.name;
    EXPECT_NEAR(row.header.sheetHeight(), row.sheet, 1e-9) << row.name;
    EXPECT_EQ(row.header.statusText(), row.text) << row.name;
    EXPECT_EQ(row.header.accentColor(kNeutral), row.accent) << row.name;
    EXPECT_NEAR(row.header.progressBarWidth(), row.bar, 1e-9) << row.name;
    EXPECT_EQ(row.header.arrowRotationDegrees(), row.arrow) << row.name;
  }
  EXPECT_NEAR(h(132, false, false, updated).progressBarWidth(), 64.47, 0.01);

  MePullRefreshHeader inset = h(0);
  inset.topInset = 20;
  EXPECT_EQ(inset.laidOutHeight(), 66);
  EXPECT_EQ(inset.verticalOffset(), -66);

  EXPECT_NEAR(MePullRefreshHeader::curveDepth(100), 72, 1e-9);
  EXPECT_NEAR(MePullRefreshHeader::curveDepth(200), 96, 1e-9);
  // The lowest point of the curve lies 0.38 × depth above the bottom.
  const qreal depth = MePullRefreshHeader::curveDepth(100);
  const qreal lowest = 0.5 * (100 - depth) + 0.5 * MePullRefreshHeader::curveControlY(100);
  EXPECT_NEAR(lowest, 100 - 0.38 * depth, 1e-9);
}

}  // namespace
}  // namespace corvane
