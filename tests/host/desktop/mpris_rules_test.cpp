// The bus's decisions, cell by cell: which keys a control types, and what the bus is told
// after a look at the drive.
#include <gtest/gtest.h>

#include "host/desktop/mpris_rules.h"
#include "platform/keyboard/keyboard.h"

namespace {

using host::KeyPresses;
using host::PlayerNow;
using Status = PlayerNow::Status;

TEST(MprisRules, PlayAndPlayPauseTypeTheKeyForTheState) {
  struct Case {
    Status status;
    KeyPresses play;
    KeyPresses playPause;
  };
  const Case cases[] = {
      {Status::Stopped, {'p', 1}, {'p', 1}},
      {Status::Paused, {'c', 1}, {'c', 1}},
      {Status::Playing, {}, {'a', 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::PlayKeys(c.status), c.play) << static_cast<int>(c.status);
    EXPECT_EQ(host::PlayPauseKeys(c.status), c.playPause) << static_cast<int>(c.status);
  }
}

TEST(MprisRules, SeekIsTheNearestCountOfSixteenSecondSteps) {
  constexpr std::int64_t s = 1'000'000;
  struct Case {
    std::int64_t offsetUs;
    KeyPresses keys;
  };
  const Case cases[] = {
      {0, {}},
      {1, {'f', 1}},  // at least one step
      {-1, {'r', 1}},
      {5 * s, {'f', 1}},
      {24 * s - 1, {'f', 1}},  // below one and a half steps
      {24 * s, {'f', 2}},      // half way rounds up
      {-40 * s, {'r', 3}},     // 2.5 steps
      {1000 * s, {'f', 15}},   // no more than the keyboard buffer holds
      {INT64_MIN + 1, {'r', 15}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::SeekKeys(c.offsetUs), c.keys) << c.offsetUs;
  EXPECT_EQ(static_cast<std::size_t>(host::SeekKeys(INT64_MAX).times), platform::KeyboardBuffer::kCapacity);
}

TEST(MprisRules, TheBusIsToldOfChangesAndJumps) {
  constexpr std::int64_t s = 1'000'000;
  const PlayerNow playing{Status::Playing, 2, 10 * s, 200 * s, 100 * s};
  struct Case {
    const char* what;
    PlayerNow before;
    PlayerNow now;
    host::BusNews news;
  };
  const Case cases[] = {
      {"time moves on", playing, {Status::Playing, 2, 13 * s, 200 * s, 103 * s}, {}},
      {"within a second of the time", playing, {Status::Playing, 2, 14 * s, 200 * s, 103 * s}, {}},
      {"F: sixteen seconds on", playing, {Status::Playing, 2, 26 * s, 200 * s, 100 * s}, {false, false, true}},
      {"R: back", playing, {Status::Playing, 2, 1 * s, 200 * s, 101 * s}, {false, false, true}},
      {"paused: the position holds",
       {Status::Paused, 2, 10 * s, 200 * s, 100 * s},
       {Status::Paused, 2, 10 * s, 200 * s, 130 * s},
       {}},
      {"paused, then moved",
       {Status::Paused, 2, 10 * s, 200 * s, 100 * s},
       {Status::Paused, 2, 30 * s, 200 * s, 101 * s},
       {false, false, true}},
      {"paused", playing, {Status::Paused, 2, 10 * s, 200 * s, 100 * s}, {true, false, false}},
      {"another track", playing, {Status::Playing, 3, 0, 180 * s, 100 * s}, {false, true, false}},
      {"another length", playing, {Status::Playing, 2, 10 * s, 100 * s, 100 * s}, {false, true, false}},
      {"stopped", playing, {Status::Stopped, 1, 0, 300 * s, 100 * s}, {true, true, false}},
      {"stopped on the same track", playing, {Status::Stopped, 2, 0, 200 * s, 100 * s}, {true, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::WhatChanged(c.before, c.now), c.news) << c.what;
}

}  // namespace
