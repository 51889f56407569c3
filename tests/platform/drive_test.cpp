// The emulated drive, through request bytes as MSCDEX hands them over, and its state
// machine cell by cell.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/cdrom/emulated_drive.h"
#include "platform/mscdex/emulated_mscdex.h"

namespace {

using namespace platform;

class RawDrive : public ::testing::Test {
 protected:
  RawDrive() {
    const std::array<TrackSpec, 4> tracks = {{{75 * 60}, {75 * 60}, {75 * 60, true}, {75 * 60}}};
    disc = std::make_unique<TocDisc>(MakeToc(tracks));
    drive = std::make_unique<EmulatedDrive>(clock, disc.get());
    target = drive.get();
    blockAt = memory.Map(block).value();
  }

  std::uint16_t Send(std::vector<std::uint8_t> bytes) {
    request.fill(0xEE);
    std::copy(bytes.begin(), bytes.end(), request.begin());
    target->Strategy(std::span<std::uint8_t>(request).first(std::max<std::size_t>(bytes.size(), 13)), memory);
    return Get16(request, 3);
  }
  // The control block length of each IOCTL code.
  static std::uint16_t BlockSize(std::uint8_t code) {
    switch (code) {
      case 6: return 5;
      case 9:
      case 1: return 2;
      case 10:
      case 11: return 7;
      case 12:
      case 15: return 11;
      default: return 1;
    }
  }
  static std::vector<std::uint8_t> Header(std::uint8_t length, std::uint8_t command) {
    std::vector<std::uint8_t> r(length < 13 ? 13 : length, 0);
    r[0] = length;
    r[2] = command;
    return r;
  }
  std::uint16_t PlayMsf(std::uint32_t frame, std::uint32_t count, std::uint8_t mode = 1) {
    auto r = Header(22, 0x84);
    r[13] = mode;
    Put32(r, 14, mode == 1 ? FramesToMsf(frame) : frame - 150);
    Put32(r, 18, count);
    return Send(r);
  }
  std::uint16_t Simple(std::uint8_t command) { return Send(Header(13, command)); }
  std::uint16_t Ioctl(std::uint8_t command, std::vector<std::uint8_t> control, std::optional<std::uint16_t> count = {},
                      std::optional<FarPtr> at = {}) {
    block.fill(0);
    std::copy(control.begin(), control.end(), block.begin());
    auto r = Header(26, command);
    const FarPtr p = at.value_or(blockAt);
    Put16(r, 14, p.offset);
    Put16(r, 16, p.segment);
    Put16(r, 18, count.value_or(BlockSize(control[0])));
    return Send(r);
  }
  void Advance(double seconds) { clock.Advance(Nanoseconds(static_cast<std::int64_t>(seconds * 1e9))); }
  std::uint32_t Start(int n) const { return disc->Toc().tracks[static_cast<std::size_t>(n - 1)].start; }

  ManualClock clock;
  Memory memory;
  std::unique_ptr<TocDisc> disc;
  std::unique_ptr<EmulatedDrive> drive;
  EmulatedDrive* target = nullptr;  // the drive the requests go to
  std::array<std::uint8_t, 32> request{};
  std::array<std::uint8_t, 16> block{};
  FarPtr blockAt;
};

constexpr std::uint16_t kDone = 0x0100;
constexpr std::uint16_t kBusy = 0x0200;
constexpr std::uint16_t Err(std::uint8_t code) { return static_cast<std::uint16_t>(0x8100 | code); }

TEST_F(RawDrive, PlayPauseResumeStopAndTheBusyBit) {
  EXPECT_EQ(PlayMsf(Start(1), 750), kDone | kBusy);
  Advance(4);
  EXPECT_EQ(Simple(0x85), kDone);  // pauses
  EXPECT_EQ(Ioctl(0x03, {15}), kDone);
  EXPECT_EQ(Get16(block, 1), 1);  // paused
  EXPECT_EQ(Get32(block, 3), FramesToMsf(Start(1)));
  EXPECT_EQ(Get32(block, 7), FramesToMsf(Start(1) + 750));
  Advance(100);  // a pause holds the position
  EXPECT_EQ(Simple(0x88), kDone | kBusy);
  EXPECT_EQ(drive->headPosition(), Start(1) + 300);
  Advance(6.1);  // the range ends by itself
  EXPECT_EQ(Ioctl(0x03, {15}), kDone);
  EXPECT_EQ(Get16(block, 1), 0);
  EXPECT_EQ(Get32(block, 3), 0u);
  EXPECT_EQ(Get32(block, 7), 0u);
  EXPECT_EQ(drive->state().play.audio, Audio::Stopped);
  EXPECT_EQ(Simple(0x88), Err(0x0C));  // nothing paused
}

// A clock that moves on at every reading, as a real one does.
class SteppingClock final : public platform::Clock {
 public:
  platform::Nanoseconds Now() const override { return at_ += std::chrono::microseconds(7); }

 private:
  mutable platform::Nanoseconds at_{0};
};

struct RecordingSink final : public platform::AudioSink {
  struct Change {
    platform::PlayState after;
    platform::Nanoseconds now;
  };
  std::vector<Change> changes;
  void PlayChanged(const platform::PlayState&, const platform::PlayState& after, platform::Nanoseconds now) override {
    changes.push_back({after, now});
  }
};

// The sound output is told of a play at the very time the play starts: a recording that
// renders up to that time and then from the new play loses no sample of it.
TEST_F(RawDrive, TheSoundHearsOfAChangeAtTheTimeItHappens) {
  const SteppingClock stepping;
  EmulatedDrive steppingDrive(stepping, disc.get());
  RecordingSink sink;
  steppingDrive.SetAudioSink(&sink);
  target = &steppingDrive;
  EXPECT_EQ(PlayMsf(150, 750), 0x0300);
  EXPECT_EQ(Simple(0x85), 0x0100);  // pause
  EXPECT_EQ(Simple(0x88), 0x0300);  // resume
  ASSERT_EQ(sink.changes.size(), 3u);
  for (const auto& c : sink.changes) EXPECT_EQ(c.now, c.after.since);
}

TEST_F(RawDrive, StopTwiceEndsThePlay) {
  PlayMsf(Start(2), 4500);
  EXPECT_EQ(Simple(0x85), kDone);
  EXPECT_EQ(Simple(0x85), kDone);
  EXPECT_EQ(drive->state().play.audio, Audio::Stopped);
  EXPECT_EQ(Simple(0x85), kDone);  // stopped: no effect, no error
  EXPECT_EQ(Simple(0x88), Err(0x0C));
}

TEST_F(RawDrive, PlayAddressing) {
  EXPECT_EQ(PlayMsf(Start(2), 75, 0), kDone | kBusy);  // HSG
  EXPECT_EQ(drive->state().play.rangeStart, Start(2));
  // Refused plays leave the running one running, so busy stays set.
  EXPECT_EQ(PlayMsf(Start(3), 75), Err(0x08) | kBusy);  // a data track
  EXPECT_EQ(PlayMsf(100, 75), Err(0x08) | kBusy);       // before the program area
  EXPECT_EQ(PlayMsf(disc->Toc().leadOut, 75), Err(0x08) | kBusy);
  EXPECT_EQ(PlayMsf(Start(2), 75, 7), Err(0x0C) | kBusy);  // no such addressing mode
  EXPECT_EQ(PlayMsf(Start(4) + 100, 1000000), kDone | kBusy);
  EXPECT_EQ(drive->state().play.rangeEnd, disc->Toc().leadOut);  // cut at the lead-out
  EXPECT_EQ(PlayMsf(Start(2), 0), kDone);                        // plays nothing, seeks
  EXPECT_EQ(drive->state().play.audio, Audio::Stopped);
  EXPECT_EQ(drive->headPosition(), Start(2));
}

TEST_F(RawDrive, QChannelFollowsThePlay) {
  PlayMsf(Start(2) - 75, 750);  // one second before track 2
  Advance(2);
  EXPECT_EQ(Ioctl(0x03, {12}), kDone | kBusy);
  EXPECT_EQ(block[1], 0x01);
  EXPECT_EQ(block[2], 0x02);  // BCD
  EXPECT_EQ(block[3], 1);
  EXPECT_EQ((std::vector<int>{block[4], block[5], block[6]}), (std::vector<int>{0, 1, 0}));
  const std::uint32_t at = Start(2) + 75;
  EXPECT_EQ(
      (std::vector<int>{block[8], block[9], block[10]}),
      (std::vector<int>{static_cast<int>(at / 4500), static_cast<int>(at % 4500 / 75), static_cast<int>(at % 75)}));
}

TEST_F(RawDrive, TrackAndDiscInfo) {
  EXPECT_EQ(Ioctl(0x03, {10}), kDone);
  EXPECT_EQ(block[1], 1);
  EXPECT_EQ(block[2], 4);
  EXPECT_EQ(Get32(block, 3), FramesToMsf(disc->Toc().leadOut));
  EXPECT_EQ(Ioctl(0x03, {11, 3}), kDone);
  EXPECT_EQ(Get32(block, 2), FramesToMsf(Start(3)));
  EXPECT_EQ(block[6] & 0x40, 0x40);  // data track
  EXPECT_EQ(Ioctl(0x03, {11, 5}), Err(0x08));
  EXPECT_EQ(Ioctl(0x03, {11, 0}), Err(0x08));
}

TEST_F(RawDrive, EjectLockAndClose) {
  EXPECT_EQ(Ioctl(0x0C, {1, 1}), kDone);
  EXPECT_EQ(Ioctl(0x0C, {0}), Err(0x0C));  // locked
  EXPECT_FALSE(drive->state().trayOpen);
  EXPECT_EQ(Ioctl(0x0C, {1, 0}), kDone);
  PlayMsf(Start(1), 750);
  EXPECT_EQ(Ioctl(0x0C, {0}), kDone);  // ends the play, opens the tray
  EXPECT_TRUE(drive->state().trayOpen);
  EXPECT_EQ(drive->state().play.audio, Audio::Stopped);
  EXPECT_EQ(PlayMsf(Start(1), 750), Err(0x02));
  EXPECT_EQ(Simple(0x85), Err(0x02));
  EXPECT_EQ(Ioctl(0x03, {12}), Err(0x02));
  EXPECT_EQ(Ioctl(0x03, {6}), kDone);           // device status still answers
  EXPECT_EQ(Get32(block, 1) & 0x801u, 0x801u);  // door open, no disc
  EXPECT_EQ(Ioctl(0x03, {9}), kDone);
  EXPECT_EQ(block[1], 0);              // don't know
  EXPECT_EQ(Ioctl(0x0C, {5}), kDone);  // close: reads the disc again
  EXPECT_EQ(Ioctl(0x03, {9}), kDone);
  EXPECT_EQ(block[1], 0xFF);  // changed, once
  EXPECT_EQ(Ioctl(0x03, {9}), kDone);
  EXPECT_EQ(block[1], 1);
  EXPECT_EQ(Ioctl(0x0C, {1, 7}), Err(0x0C));  // no such lock function
  EXPECT_EQ(Ioctl(0x0C, {9}), Err(0x03));
}

TEST_F(RawDrive, AnEmptyDrive) {
  EmulatedDrive empty(clock, nullptr);
  target = &empty;
  EXPECT_EQ(PlayMsf(150, 75), Err(0x02));
  EXPECT_EQ(Ioctl(0x03, {10}), Err(0x02));
  EXPECT_EQ(Ioctl(0x03, {6}), kDone);
  EXPECT_NE(Get32(block, 1) & (1u << 11), 0u);
  EXPECT_TRUE(empty.InsertDisc(*disc) == false);  // the tray is closed
  EXPECT_EQ(Ioctl(0x0C, {0}), kDone);
  EXPECT_TRUE(empty.InsertDisc(*disc));
  EXPECT_EQ(Ioctl(0x0C, {5}), kDone);
  EXPECT_EQ(PlayMsf(150, 75), kDone | kBusy);
}

TEST_F(RawDrive, MalformedRequests) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint16_t status;
  };
  auto shortPlay = Header(21, 0x84);
  auto longStop = Header(14, 0x85);
  auto shortIoctl = Header(25, 0x03);
  auto unknown = Header(13, 0x80);  // READ LONG: not a command this drive knows
  auto tiny = Header(1, 0x85);
  for (const Case& c : {Case{"short play", shortPlay, Err(0x05)}, Case{"long stop", longStop, Err(0x05)},
                        Case{"short ioctl", shortIoctl, Err(0x05)}, Case{"unknown", unknown, Err(0x03)},
                        Case{"tiny", tiny, Err(0x05)}}) {
    EXPECT_EQ(Send(c.bytes), c.status) << c.name;
  }
}

TEST_F(RawDrive, TransferAddressesAreResolvedNeverFollowed) {
  EXPECT_EQ(Ioctl(0x03, {12}, 11, FarPtr{0x1234, 0x0040}), Err(0x0C));  // nothing there
  EXPECT_EQ(Ioctl(0x03, {12}, 200), Err(0x0C));                         // larger than the block
  EXPECT_EQ(Ioctl(0x03, {12}, 5), Err(0x05));                           // too small for the code
  EXPECT_EQ(Ioctl(0x03, {12}, 0), Err(0x0C));
  EXPECT_EQ(Ioctl(0x03, {12}, 11, FarPtr{static_cast<std::uint16_t>(blockAt.offset + 8), blockAt.segment}),
            Err(0x0C));  // runs past the block's end
}

// The state machine, every state against every event.
struct Cell {
  Audio from;
  const char* event;
  Audio to;
  std::optional<std::uint8_t> error;
};

class StateMachine : public ::testing::TestWithParam<Cell> {};

TEST_P(StateMachine, Transition) {
  const Cell& c = GetParam();
  const DiscToc toc = DemoDiscToc();
  DriveState s;
  s.discLoaded = true;
  const Nanoseconds t0{0};
  if (c.from != Audio::Stopped) s = Next(s, PlayAudio{toc.tracks[0].start, 4500}, toc, t0).state;
  if (c.from == Audio::Paused) s = Next(s, StopAudio{}, t0).state;
  ASSERT_EQ(s.play.audio, c.from);
  const std::string e = c.event;
  Transition t{s, std::nullopt};
  if (e == "play") t = Next(s, PlayAudio{toc.tracks[1].start, 75}, toc, t0);
  if (e == "stop") t = Next(s, StopAudio{}, t0);
  if (e == "resume") t = Next(s, ResumeAudio{}, t0);
  if (e == "eject") t = Next(s, Eject{}, t0);
  if (e == "close") t = Next(s, CloseTray{}, &toc, t0);
  if (e == "lock") t = Next(s, LockDoor{1});
  if (e == "unlock") t = Next(s, LockDoor{0});
  EXPECT_EQ(t.error, c.error);
  EXPECT_EQ(t.state.play.audio, c.to);
  if (t.error) {
    EXPECT_EQ(t.state, s) << "a refused event changes nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, StateMachine,
    ::testing::Values(
        Cell{Audio::Stopped, "play", Audio::Playing, {}}, Cell{Audio::Playing, "play", Audio::Playing, {}},
        Cell{Audio::Paused, "play", Audio::Playing, {}}, Cell{Audio::Stopped, "stop", Audio::Stopped, {}},
        Cell{Audio::Playing, "stop", Audio::Paused, {}}, Cell{Audio::Paused, "stop", Audio::Stopped, {}},
        Cell{Audio::Stopped, "resume", Audio::Stopped, 0x0C}, Cell{Audio::Playing, "resume", Audio::Playing, 0x0C},
        Cell{Audio::Paused, "resume", Audio::Playing, {}}, Cell{Audio::Stopped, "eject", Audio::Stopped, {}},
        Cell{Audio::Playing, "eject", Audio::Stopped, {}}, Cell{Audio::Paused, "eject", Audio::Stopped, {}},
        Cell{Audio::Stopped, "close", Audio::Stopped, {}}, Cell{Audio::Playing, "close", Audio::Playing, {}},
        Cell{Audio::Paused, "close", Audio::Paused, {}}, Cell{Audio::Playing, "lock", Audio::Playing, {}},
        Cell{Audio::Paused, "unlock", Audio::Paused, {}}));

TEST(DriveClock, PlayEndsAtItsRangeAndRestsOnTheLastFrame) {
  PlayState p{Audio::Playing, 1000, 1075, 1000, Nanoseconds{0}};
  EXPECT_EQ(HeadPosition(p, std::chrono::milliseconds(500)), 1037u);
  const PlayState done = Settle(p, std::chrono::seconds(2));
  EXPECT_EQ(done.audio, Audio::Stopped);
  EXPECT_EQ(done.position, 1074u);
  EXPECT_EQ(done.rangeStart, 0u);
  EXPECT_EQ(FramesBetween(Nanoseconds{0}, std::chrono::seconds(3600)), 270000u);
  // At the very moment the range is over the head rests on its last frame, never a frame
  // past it; a moment before, the last frame is still playing.
  const PlayState atEnd = Settle(p, std::chrono::seconds(1));
  EXPECT_EQ(atEnd.audio, Audio::Stopped);
  EXPECT_EQ(atEnd.position, 1074u);
  const Nanoseconds justBefore = std::chrono::seconds(1) - std::chrono::milliseconds(5);
  EXPECT_EQ(Settle(p, justBefore).audio, Audio::Playing);
  EXPECT_EQ(HeadPosition(p, justBefore), 1074u);
  // The sound plays the last frame to its last sample, and nothing of the range's end.
  const DiscToc toc = MakeToc(std::array<TrackSpec, 1>{{{75 * 60}}});
  const Heard last = HeardAt(p, toc, 75 * kSamplesPerFrame - 1);
  EXPECT_TRUE(last.audible);
  EXPECT_EQ(last.frame, 1074u);
  EXPECT_FALSE(HeardAt(p, toc, 75 * kSamplesPerFrame).audible);
}

TEST(Mscdex, LettersChecksAndRefusals) {
  Memory memory;
  ManualClock clock;
  TocDisc disc(DemoDiscToc());
  EmulatedDrive drive(clock, &disc);
  EmulatedMscdex mscdex(memory);
  Registers r;
  mscdex.GetNumberOfDrives(r);
  EXPECT_EQ(r.bx, 0);
  mscdex.AddDrive(3, drive, 2);
  r = Registers{};
  mscdex.GetNumberOfDrives(r);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 3);
  r = Registers{};
  r.cx = 3;
  mscdex.DriveCheck(r);
  EXPECT_EQ(r.bx, 0xADAD);
  EXPECT_NE(r.ax, 0);
  r.cx = 2;
  mscdex.DriveCheck(r);
  EXPECT_EQ(r.ax, 0);
  // 1510h for a letter that is not a CD-ROM drive: carry, AX = 000Fh, the record as it was.
  std::array<std::uint8_t, 13> stop{13, 9, 0x85, 0x34, 0x12};
  const FarPtr at = memory.Map(stop).value();
  r = Registers{};
  r.cx = 2;
  r.es = at.segment;
  r.bx = at.offset;
  mscdex.SendDeviceRequest(r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 0x000F);
  EXPECT_EQ(stop[1], 9);
  EXPECT_EQ(Get16(stop, 3), 0x1234);
  // For drive D the subunit is filled in and the driver answers.
  r.cx = 3;
  mscdex.SendDeviceRequest(r);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(stop[1], 2);
  EXPECT_EQ(Get16(stop, 3), 0x0100);
  // A request address that does not resolve is refused by MSCDEX itself.
  r.es = 0x0040;
  mscdex.SendDeviceRequest(r);
  EXPECT_TRUE(r.carry);
  // The device list goes only where a region large enough was registered.
  std::array<std::uint8_t, 4> small{};
  const FarPtr smallAt = memory.Map(small).value();
  r = Registers{};
  r.es = smallAt.segment;
  r.bx = smallAt.offset;
  mscdex.GetDriveDeviceList(r);
  EXPECT_TRUE(r.carry);
}

TEST(MemoryMap, FarPointersResolveOnlyInsideARegion) {
  Memory memory;
  std::array<std::uint8_t, 10> a{};
  const FarPtr at = memory.Map(a).value();
  EXPECT_TRUE(memory.Resolve(at, 10).has_value());
  EXPECT_FALSE(memory.Resolve(at, 11).has_value());
  // The same byte through another segment:offset pair.
  const FarPtr alias{static_cast<std::uint16_t>(at.offset + 0x12), static_cast<std::uint16_t>(at.segment - 1)};
  ASSERT_TRUE(memory.Resolve(alias, 8).has_value());
  EXPECT_EQ(memory.Resolve(alias, 8)->data(), a.data() + 2);
  memory.Unmap(at);
  EXPECT_FALSE(memory.Resolve(at, 1).has_value());
  EXPECT_FALSE(memory.Resolve(FarPtr{0, 0}, 1).has_value());
}

}  // namespace
