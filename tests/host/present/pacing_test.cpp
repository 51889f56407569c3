// The interactive presenters' pacing: when a keyboard poll may give the processor back,
// and how fast page flips reach the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "host/present/pacing.h"

namespace {

using host::Pacing;

TEST(Pacing, AnIdlePollWaitsUnlessKeysWaitOrAFlipCame) {
  Pacing pacing(1000);
  const std::optional<std::chrono::nanoseconds> still;  // no play runs
  EXPECT_EQ(pacing.IdleWaitMs(0, still), Pacing::kRestingWaitMs);
  EXPECT_EQ(pacing.IdleWaitMs(1, still), 0);  // keys to read
  pacing.AwaitPicture();
  EXPECT_EQ(pacing.IdleWaitMs(0, still), 0);                       // an animation runs at the pace of its flips
  EXPECT_EQ(pacing.IdleWaitMs(0, still), Pacing::kRestingWaitMs);  // ... and only the next poll
  pacing.AwaitPicture();
  EXPECT_EQ(pacing.IdleWaitMs(3, still), 0);
  EXPECT_EQ(pacing.IdleWaitMs(0, still), Pacing::kRestingWaitMs);  // a flip is counted once, keys or none
}

TEST(Pacing, APlayingDriveEndsTheWaitJustAfterItMoves) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  struct Case {
    std::chrono::nanoseconds untilMoves;
    int waitMs;
  };
  for (const Case c : {Case{milliseconds(0), 1}, Case{microseconds(1), 2}, Case{milliseconds(13), 14},
                       Case{microseconds(13'334), 15}, Case{milliseconds(248), 249}, Case{milliseconds(249), 250},
                       Case{milliseconds(900), Pacing::kRestingWaitMs}, Case{milliseconds(-5), 1}}) {
    Pacing pacing(60);
    EXPECT_EQ(pacing.IdleWaitMs(0, c.untilMoves), c.waitMs) << c.untilMoves.count() << " ns";
    EXPECT_EQ(pacing.IdleWaitMs(2, c.untilMoves), 0) << "keys to read";
  }
}

TEST(Pacing, FlipsReachTheScreenAtThePictureRate) {
  Pacing pacing(100);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 11; ++i) pacing.AwaitPicture();
  // The first flip goes at once, each further one a hundredth of a second after the one
  // before at the earliest.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(Pacing, PollsAreCounted) {
  Pacing pacing(60);
  for (int i = 0; i < 5; ++i) pacing.Poll();
  EXPECT_EQ(pacing.polls(), 5u);
}

}  // namespace
