// The interactive presenters' pacing: when a keyboard poll may give the processor back,
// and how fast page flips reach the screen.
#include <gtest/gtest.h>

#include <chrono>

#include "host/present/pacing.h"

namespace {

using host::Pacing;

TEST(Pacing, AnIdlePollWaitsUnlessKeysWaitOrAFlipCame) {
  Pacing pacing(1000);
  EXPECT_EQ(pacing.IdleWaitMs(0), Pacing::kIdleWaitMs);
  EXPECT_EQ(pacing.IdleWaitMs(1), 0);  // keys to read
  pacing.AwaitPicture();
  EXPECT_EQ(pacing.IdleWaitMs(0), 0);                    // an animation runs at the pace of its flips
  EXPECT_EQ(pacing.IdleWaitMs(0), Pacing::kIdleWaitMs);  // ... and only the next poll
  pacing.AwaitPicture();
  EXPECT_EQ(pacing.IdleWaitMs(3), 0);
  EXPECT_EQ(pacing.IdleWaitMs(0), Pacing::kIdleWaitMs);  // a flip is counted once, keys or none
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
