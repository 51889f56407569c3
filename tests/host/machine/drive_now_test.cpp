// How long the host may leave a playing drive unlooked at: never past a change of what the
// drive reports (the Q-channel's whole seconds, track, index; the play's end), and never
// waking before one.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/machine/drive_now.h"
#include "host/machine/machine.h"
#include "platform/bytes.h"
#include "platform/cdrom/redbook.h"

namespace {

using namespace platform;

class DriveMoves : public ::testing::Test {
 protected:
  DriveMoves() {
    // Track 2 has a pregap of two seconds and a third; lengths are not whole seconds.
    const std::array<TrackSpec, 3> tracks = {{{75 * 10 + 20}, {75 * 6 + 41}, {75 * 4 + 7}}};
    DiscToc toc = MakeToc(tracks);
    toc.tracks[1].pregap = toc.tracks[1].start - 175;
    disc = std::make_unique<TocDisc>(toc);
    machine = std::make_unique<host::Machine>(clock, disc.get(), true);
    blockAt = machine->memory.Map(block).value();
  }

  std::uint16_t Send(std::vector<std::uint8_t> r) {
    r.resize(std::max<std::size_t>(r.size(), 26), 0);
    machine->drive->Strategy(r, machine->memory);
    return Get16(r, 3);
  }
  void Play(std::uint32_t frame, std::uint32_t count) {
    std::vector<std::uint8_t> r(22, 0);
    r[0] = 22;
    r[2] = 0x84;
    r[13] = 1;
    Put32(r, 14, FramesToMsf(frame));
    Put32(r, 18, count);
    ASSERT_EQ(Send(r) & 0x8000, 0);
  }
  // What the drive reports that a readout of whole seconds can show: the status word's
  // busy bit, the Q-channel's track, index and whole seconds of track and disc.
  std::array<std::uint8_t, 8> Reported() {
    block.fill(0);
    block[0] = 12;
    std::vector<std::uint8_t> r(26, 0);
    r[0] = 26;
    r[2] = 3;
    Put16(r, 14, blockAt.offset);
    Put16(r, 16, blockAt.segment);
    Put16(r, 18, 11);
    const std::uint16_t status = Send(r);
    return {static_cast<std::uint8_t>(status >> 8), block[2], block[3], block[4], block[5], block[8], block[9], 0};
  }

  ManualClock clock;
  std::unique_ptr<TocDisc> disc;
  std::unique_ptr<host::Machine> machine;
  std::array<std::uint8_t, 16> block{};
  FarPtr blockAt;
};

TEST_F(DriveMoves, TheWaitEndsOnTheFirstChangeAndMissesNone) {
  const DiscToc& toc = disc->Toc();
  struct Range {
    std::uint32_t start;
    std::uint32_t count;
  };
  // The whole disc into the lead-out; a play ending in track 2's pregap; one starting in
  // the middle of a second and ending after a few frames.
  for (const Range range : {Range{toc.tracks[0].start, toc.leadOut - toc.tracks[0].start},
                            Range{toc.tracks[0].start + 700, 130}, Range{toc.tracks[2].start + 37, 9}}) {
    Play(range.start, range.count);
    int wakes = 0;
    for (int guard = 0; guard < 1000; ++guard) {
      const std::optional<Nanoseconds> wait = host::UntilDriveMoves(*machine, clock);
      if (!wait) break;  // the play is over: nothing moves
      ASSERT_GT(*wait, Nanoseconds(0));
      const std::array<std::uint8_t, 8> before = Reported();
      // Frame by frame up to just before the wake: nothing changes.
      const Nanoseconds start = clock.Now();
      for (Nanoseconds step(13'000'000); step < *wait; step += Nanoseconds(13'000'000)) {
        clock.Advance(start + step - clock.Now());
        ASSERT_EQ(Reported(), before) << "a change missed, " << step.count() << " ns into a wait of " << wait->count();
      }
      clock.Advance(start + *wait - Nanoseconds(1) - clock.Now());
      ASSERT_EQ(Reported(), before) << "a change missed just before the wake";
      clock.Advance(Nanoseconds(1));
      ASSERT_NE(Reported(), before) << "woken for nothing after " << wait->count() << " ns";
      ++wakes;
    }
    EXPECT_FALSE(host::UntilDriveMoves(*machine, clock)) << "still moving after the play";
    // Two phases a second at most (the disc's and the track's) and the events of the way.
    const double seconds = range.count / 75.0;
    EXPECT_LE(wakes, 2 * static_cast<int>(seconds) + 8) << "more wakes than changes of a readout";
    EXPECT_GE(wakes, static_cast<int>(seconds)) << "the disc's seconds alone change this often";
  }
}

TEST_F(DriveMoves, NothingMovesWithoutAPlayAndAPausedPlayStands) {
  EXPECT_FALSE(host::UntilDriveMoves(*machine, clock));
  Play(disc->Toc().tracks[0].start, 750);
  EXPECT_TRUE(host::UntilDriveMoves(*machine, clock));
  std::vector<std::uint8_t> stop(13, 0);
  stop[0] = 13;
  stop[2] = 0x85;  // STOP AUDIO while playing: a pause
  Send(stop);
  EXPECT_FALSE(host::UntilDriveMoves(*machine, clock));
}

}  // namespace
