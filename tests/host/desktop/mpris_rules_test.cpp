// The bus's decisions, cell by cell: what a client may ask, which keys a control types,
// where a seek lands, and what the bus is told after a look at the drive.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "host/desktop/mpris_rules.h"

namespace {

using host::Capabilities;
using host::KeyPresses;
using host::PlayerNow;
using host::SeekPlan;
using Status = PlayerNow::Status;
// One second in microseconds, the unit of every position, length and clock in PlayerNow.
constexpr std::int64_t s = 1'000'000;

// A disc of three tracks, in track `track` at `position` of a 200 s track, on the
// drive's clock at `clock`.
PlayerNow At(Status status, int track, std::int64_t position, std::int64_t clock = 100 * s) {
  // Unlike the default-constructed PlayerNow used for no disc or a disc taken out, this one is
  // ready, with tracks 1 to 3 of 200 s each, so a track's end lies at 200 s.
  PlayerNow now;
  now.status = status;
  now.ready = true;
  now.track = track;
  now.firstTrack = 1;
  now.lastTrack = 3;
  now.positionUs = position;
  now.lengthUs = 200 * s;
  now.clockUs = clock;
  return now;
}

TEST(MprisRules, WhatAClientMayAskFollowsTheDiscAndTheState) {
  PlayerNow noDisc;
  PlayerNow oneTrack = At(Status::Playing, 1, 0);
  // Lowering lastTrack to firstTrack leaves one track, yet all five capabilities stay true.
  oneTrack.lastTrack = 1;
  struct Case {
    const char* what;
    PlayerNow now;
    Capabilities can;
  };
  // Only a stopped disc splits the answer: the first two capabilities are true and the last three
  // false, while playing and paused give all five.
  const Case cases[] = {
      {"no disc", noDisc, {}},
      {"stopped: P plays from track 1; nothing to seek in or step from",
       At(Status::Stopped, 1, 0),
       {true, true, false, false, false}},
      {"playing", At(Status::Playing, 2, 5 * s), {true, true, true, true, true}},
      {"paused", At(Status::Paused, 2, 5 * s), {true, true, true, true, true}},
      {"one track: N and L wrap round to it", oneTrack, {true, true, true, true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::CapabilitiesOf(c.now), c.can) << c.what;
}

TEST(MprisRules, ControlsWithAStatusWordAreTheKeysForTheState) {
  struct Case {
    Status status;
    KeyPresses play, playPause, pause, stop;
  };
  // Each KeyPresses is a character and a number, with {} meaning nothing is typed; play-pause
  // types 'p' when stopped, 'c' when paused and 'a' when playing, and stop types nothing when
  // already stopped.
  const Case cases[] = {
      {Status::Stopped, {'p', 1}, {'p', 1}, {}, {}},
      {Status::Paused, {'c', 1}, {'c', 1}, {}, {'s', 1}},
      {Status::Playing, {}, {'a', 1}, {'a', 1}, {'s', 1}},
  };
  for (const Case& c : cases) {
    const int status = static_cast<int>(c.status);
    EXPECT_EQ(host::PlayKeys(c.status), c.play) << status;
    EXPECT_EQ(host::PlayPauseKeys(c.status), c.playPause) << status;
    EXPECT_EQ(host::PauseKeys(c.status), c.pause) << status;
    EXPECT_EQ(host::StopKeys(c.status), c.stop) << status;
  }
}

TEST(MprisRules, SeeksLandInTheTrackOrGoOnToTheNext) {
  // Offsets at the int64 ends check that position plus offset cannot overflow: 10 s plus the
  // largest offset is Next, and 10 s plus the smallest is the start.
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* what;
    PlayerNow now;
    std::int64_t offset;
    SeekPlan plan;
  };
  // The sum is clamped below at 0 and becomes Next at or past 200 s: 1 s - 3 s gives 0, 150 s + 50
  // s gives Next, and a pregap position of -1 s seeks as if from 0, giving 5 s.
  const Case cases[] = {
      {"+5 s is 5 s on", At(Status::Playing, 2, 10 * s), 5 * s, {SeekPlan::Kind::Within, 15 * s}},
      {"-3 s near the start is the start", At(Status::Playing, 2, 1 * s), -3 * s, {SeekPlan::Kind::Within, 0}},
      {"paused: the same", At(Status::Paused, 2, 10 * s), -4 * s, {SeekPlan::Kind::Within, 6 * s}},
      {"past the end is Next", At(Status::Playing, 2, 150 * s), 100 * s, {SeekPlan::Kind::Next, 0}},
      {"to the end exactly is Next", At(Status::Playing, 2, 150 * s), 50 * s, {SeekPlan::Kind::Next, 0}},
      {"in the pregap, from 0", At(Status::Playing, 2, -1 * s), 5 * s, {SeekPlan::Kind::Within, 5 * s}},
      {"the largest offset does not wrap", At(Status::Playing, 2, 10 * s), kMost, {SeekPlan::Kind::Next, 0}},
      {"the smallest neither", At(Status::Playing, 2, 10 * s), -kMost - 1, {SeekPlan::Kind::Within, 0}},
      {"stopped: nothing", At(Status::Stopped, 1, 0), 5 * s, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::PlanSeek(c.now, c.offset), c.plan) << c.what;
}

TEST(MprisRules, SetPositionIsIgnoredForAStaleTrackOrAPlaceOutsideIt) {
  const PlayerNow now = At(Status::Playing, 2, 10 * s);
  // SetPosition acts only when its id names track 2, the one playing.
  const std::string track2 = host::TrackId(2);
  struct Case {
    const char* what;
    std::string trackId;
    std::int64_t position;
    SeekPlan plan;
  };
  // A position in [0, 200 s) is taken as given, down to 42 s + 5 µs; 200 s itself goes on to Next,
  // while -1 and 200 s + 1 are ignored with an empty plan.
  const Case cases[] = {
      {"within", track2, 42 * s + 5, {SeekPlan::Kind::Within, 42 * s + 5}},
      {"its start", track2, 0, {SeekPlan::Kind::Within, 0}},
      {"a stale track", host::TrackId(1), 42 * s, {}},
      {"below 0", track2, -1, {}},
      {"past the end", track2, 200 * s + 1, {}},
      {"the end", track2, 200 * s, {SeekPlan::Kind::Next, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::PlanSetPosition(now, c.trackId, c.position), c.plan) << c.what;
  // When stopped, even a matching id and position is ignored.
  EXPECT_EQ(host::PlanSetPosition(At(Status::Stopped, 1, 0), host::TrackId(1), 0), SeekPlan{}) << "stopped";
}

TEST(MprisRules, TrackIdsLieOutsideTheStandardsNamespace) {
  // Track 0 maps to the standard's NoTrack path, and track 7 to a path under the player's own
  // prefix.
  EXPECT_EQ(host::TrackId(7), "/io/github/cdaudio/Track/7");
  EXPECT_EQ(host::TrackId(0), "/org/mpris/MediaPlayer2/TrackList/NoTrack");  // the standard's own
}

TEST(MprisRules, TheBusIsToldOfChangesAndOfJumpsTimeDoesNotExplain) {
  // This is playing at 10 s on a clock at 100 s. While playing, the position should move by as
  // much as the clock; while paused, it should hold.
  const PlayerNow playing = At(Status::Playing, 2, 10 * s, 100 * s);
  PlayerNow retitled = playing;
  retitled.title.title = "Another";
  struct Case {
    const char* what;
    PlayerNow before;
    PlayerNow now;
    host::BusNews news;
  };
  // A position up to half a second off that is no seek: 13.4 s against an expected 13 s gives no
  // news, but 11 s with the clock still is 1 s off and counts as seeked. A track change alone is
  // metadata, and a change into a track's middle is seeked too. Going from a pregap's negative
  // position to 20 ms is seeked, even though the clock explains it.
  const Case cases[] = {
      {"time moves on", playing, At(Status::Playing, 2, 13 * s, 103 * s), {}},
      {"within half a second of the time", playing, At(Status::Playing, 2, 13'400'000, 103 * s), {}},
      {"F: sixteen seconds on", playing, At(Status::Playing, 2, 26 * s, 100 * s), {.seeked = true}},
      {"a small seek is a jump too", playing, At(Status::Playing, 2, 11 * s, 100 * s), {.seeked = true}},
      {"R: back", playing, At(Status::Playing, 2, 1 * s, 101 * s), {.seeked = true}},
      {"paused: the position holds",
       At(Status::Paused, 2, 10 * s, 100 * s),
       At(Status::Paused, 2, 10 * s, 130 * s),
       {}},
      {"paused, then moved",
       At(Status::Paused, 2, 10 * s, 100 * s),
       At(Status::Paused, 2, 30 * s, 101 * s),
       {.seeked = true}},
      {"paused", playing, At(Status::Paused, 2, 10 * s, 100 * s), {.status = true}},
      {"the next track, from its start", playing, At(Status::Playing, 3, 0, 100 * s), {.metadata = true}},
      {"played on into the next track",
       At(Status::Playing, 2, 199'900'000, 100 * s),
       At(Status::Playing, 3, 200'000, 100'300'000),
       {.metadata = true}},
      {"into the previous track's middle",
       playing,
       At(Status::Playing, 1, 150 * s, 100 * s),
       {.metadata = true, .seeked = true}},
      {"into the next track's pregap",
       At(Status::Playing, 2, 199'900'000, 100 * s),
       At(Status::Playing, 3, -1'900'000, 100'100'000),
       {.metadata = true}},
      {"in the pregap", At(Status::Playing, 3, -1'900'000, 100 * s), At(Status::Playing, 3, -900'000, 101 * s), {}},
      {"the pregap's end",
       At(Status::Playing, 3, -10'000, 100 * s),
       At(Status::Playing, 3, 20'000, 100'030'000),
       {.seeked = true}},
      {"a start from a stop",
       At(Status::Stopped, 1, 0, 100 * s),
       At(Status::Playing, 1, 0, 100 * s),
       {.status = true, .capabilities = true}},
      {"stopped", playing, At(Status::Stopped, 1, 0, 100 * s), {true, true, true, false}},
      {"a title arrives", playing, retitled, {.metadata = true}},
      {"the disc taken out", playing, PlayerNow{}, {true, true, true, false}},
  };
  // Stopping and taking the disc out expect {true, true, true, false} positionally: three flags
  // set and the fourth clear.
  for (const Case& c : cases) {
    const host::BusNews news = host::WhatChanged(c.before, c.now);
    // Each flag is printed, so a failure shows which of the four differs.
    EXPECT_EQ(news, c.news) << c.what << ": status " << news.status << " metadata " << news.metadata << " capabilities "
                            << news.capabilities << " seeked " << news.seeked;
  }
}

}  // namespace
