// A real drive through a fake device: the translation of device requests into drive
// commands, and of the drive's answers and errors back into bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "cdlib/internal.h"
#include "host/common/realtime.h"
#include "host/disc/drive/async_device.h"
#include "host/disc/drive/device_disc.h"
#include "host/disc/drive/libcdio_device.h"
#include "host/disc/drive/pass_through.h"
#include "platform/bytes.h"
#include "platform/mscdex/emulated_mscdex.h"

namespace {

using host::DeviceStatus;

// Stands in for a drive. It logs each command in calls. It answers the status queued in next, and
// it moves q.audio the way a drive's play state would, but only when that command succeeds. Its
// TOC has three 4 500-frame tracks, the third one data; the tests treat frames 150, 4650 and 9150
// as the track starts and 13650 as the end.
class FakeDevice final : public host::CdDevice {
 public:
  std::vector<std::string> calls;
  host::DeviceCaps caps{true, true, true};
  // Only the next command sees this status, because Take puts it back to Ok. So a failure injected
  // here hits one command and no more.
  DeviceStatus next = DeviceStatus::Ok;  // what the next command answers
  host::SubChannel q;
  platform::DiscToc toc = platform::MakeToc(std::vector<platform::TrackSpec>{{4500}, {4500}, {4500, true}});
  bool hasDisc = true;
  // Atomic because the DeviceDisc reader thread counts reads here while the test thread polls the
  // count.
  std::atomic<int> reads{0};
  // A read of one of these frames still counts in reads, but it returns Failed with its bytes
  // overwritten by 0x80.
  std::set<std::uint32_t> unreadable;  // frames whose reads fail

  host::DeviceCaps Capabilities() override { return caps; }
  bool ReadToc(platform::DiscToc& out) override {
    out = toc;
    return hasDisc;
  }
  DeviceStatus ReadAudio(std::uint32_t frame, platform::Sector& out) override {
    ++reads;
    // Each byte holds the frame's low byte, so a test can tell which frame filled a sector. For
    // example, frame 1001 gives 0xE9 and frame 1012 gives 0xF4.
    out.fill(static_cast<std::uint8_t>(frame & 0xFF));
    if (unreadable.count(frame) != 0) {
      out.fill(0x80);  // what a failed read leaves: noise
      return DeviceStatus::Failed;
    }
    return DeviceStatus::Ok;
  }
  DeviceStatus PlayAudio(std::uint32_t start, std::uint32_t end) override {
    calls.push_back("play " + std::to_string(start) + "-" + std::to_string(end));
    // The play state changes only if the play will answer Ok. A queued failure leaves the device
    // as it was.
    if (next == DeviceStatus::Ok) q.audio = host::SubChannel::Audio::Playing;
    return Take();
  }
  DeviceStatus Pause() override { return Record("pause", host::SubChannel::Audio::Paused); }
  DeviceStatus Resume() override { return Record("resume", host::SubChannel::Audio::Playing); }
  DeviceStatus Stop() override { return Record("stop", host::SubChannel::Audio::None); }
  DeviceStatus ReadSubChannel(host::SubChannel& out) override {
    out = q;
    return DeviceStatus::Ok;
  }
  DeviceStatus Eject() override { return Record("eject", host::SubChannel::Audio::None); }
  // CloseTray and Lock pass the current state, so they log a call without changing play state.
  DeviceStatus CloseTray() override { return Record("close", q.audio); }
  DeviceStatus Lock(bool lock) override { return Record(lock ? "lock" : "unlock", q.audio); }
  int MediaChanged() override { return 0; }

 private:
  // Returns the queued status and resets it to Ok. A test that wants two commands to fail must set
  // next before each one.
  DeviceStatus Take() {
    const DeviceStatus s = next;
    next = DeviceStatus::Ok;
    return s;
  }
  // The command is logged even when it fails. That is why a failed eject still shows in
  // device.calls.
  DeviceStatus Record(const std::string& what, host::SubChannel::Audio after) {
    calls.push_back(what);
    if (next == DeviceStatus::Ok) q.audio = after;
    return Take();
  }
};

class PassThrough : public ::testing::Test {
 protected:
  // Order matters here. The drive wraps the fake, registers as drive 3, and cdlib attaches and
  // must initialise with 0 before any test command.
  void SetUp() override {
    drive = std::make_unique<host::PassThroughDrive>(device);
    mscdex.AddDrive(3, *drive);
    cdlib::CdAttach(mscdex, memory);
    std::uint16_t n = 0;
    ASSERT_EQ(cdlib::CdInit(n), 0);
    cdlib::FrameCount length = 0;
    cdlib::CdDiscLength(length);  // as the readout does before any key
  }
  void TearDown() override { cdlib::CdDetach(); }
  FakeDevice device;
  platform::Memory memory;
  platform::EmulatedMscdex mscdex{memory};
  std::unique_ptr<host::PassThroughDrive> drive;
};

// CdStop while playing sends two commands, pause then stop. An eject with the door locked is
// refused with 0x0C before reaching the device, which is why no eject appears between lock and
// unlock.
TEST_F(PassThrough, KeysBecomeDriveCommands) {
  EXPECT_EQ(cdlib::CdPlay(1, 0, -1), 0);
  EXPECT_EQ(cdlib::CdPause(), 0);
  EXPECT_EQ(cdlib::CdResume(), 0);
  EXPECT_EQ(cdlib::CdStop(), 0);
  EXPECT_EQ(cdlib::CdLockDoor(1), 0);
  EXPECT_EQ(cdlib::CdEject(), 0x0C) << "the door is locked";
  EXPECT_EQ(cdlib::CdLockDoor(0), 0);
  EXPECT_EQ(cdlib::CdEject(), 0);
  EXPECT_EQ(cdlib::CdCloseTray(), 0);
  const std::vector<std::string> expected = {"play 150-13650", "pause",  "resume", "pause", "stop",
                                             "lock",           "unlock", "eject",  "close"};
  EXPECT_EQ(device.calls, expected);
}

// The track goes out in BCD, so 12 becomes 0x12. The times go out as plain minute, second and
// frame numbers. Relative 80 frames is 0:01:05. Absolute 45 000 + 1 200 + 3 frames is 10:16:03,
// with no 150-frame offset applied.
TEST_F(PassThrough, SubChannelTimesBecomeTheQChannel) {
  cdlib::CdPlay(2, 0, -1);
  device.q.track = 12;
  device.q.index = 1;
  device.q.absolute = 10 * 4500 + 16 * 75 + 3;
  device.q.relative = 75 + 5;
  cdlib::QChannelPosition q;
  ASSERT_EQ(cdlib::CdQChannel(q), 0);
  EXPECT_EQ(q.bytes[0], 0x12) << "the track in BCD";
  EXPECT_EQ((std::vector<int>{q.bytes[2], q.bytes[3], q.bytes[4]}), (std::vector<int>{0, 1, 5}));
  EXPECT_EQ((std::vector<int>{q.bytes[6], q.bytes[7], q.bytes[8]}), (std::vector<int>{10, 16, 3}));
}

// Each status maps to a driver code: Unsupported to 0x03, NotReady to 0x02, BadAddress to 0x08 and
// Failed to 0x0C. next is set twice because Take clears it after the close-tray command.
TEST_F(PassThrough, DeviceErrorsMapToDriverErrors) {
  struct Case {
    DeviceStatus status;
    cdlib::CdResult code;
  };
  for (const Case c : {Case{DeviceStatus::Unsupported, 0x03}, Case{DeviceStatus::NotReady, 0x02},
                       Case{DeviceStatus::BadAddress, 0x08}, Case{DeviceStatus::Failed, 0x0C}}) {
    device.next = c.status;
    EXPECT_EQ(cdlib::CdCloseTray(), c.code);
    device.next = c.status;
    EXPECT_EQ(cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(150), 75, 1), c.code);
  }
}

// With every capability off, eject and lock answer 0x03 from the capabilities alone, and the
// device never gets the command.
TEST_F(PassThrough, UnsupportedIsKeptApartFromFailed) {
  device.caps = host::DeviceCaps{false, false, false};
  EXPECT_EQ(cdlib::CdEject(), 0x03);
  EXPECT_EQ(cdlib::CdLockDoor(1), 0x03);
  EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "eject"), 0) << "nothing sent";
}

// Frame 9150 is the start of track 3, a data track. Frame 100 lies before the first track's start
// at 150. Both are refused with 0x08 before anything is sent.
TEST_F(PassThrough, DataTracksAndAddressesAreChecked) {
  EXPECT_EQ(cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(9150), 75, 1), 0x08);  // track 3: data
  EXPECT_EQ(cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(100), 75, 1), 0x08);
  EXPECT_TRUE(device.calls.empty());
}

TEST(DeviceDisc, ReadsAheadOfThePlayOnItsOwnThread) {
  FakeDevice device;
  host::DeviceDisc disc(device, device.toc);
  platform::Sector s{};
  // The sound card's first read of a frame not yet read answers silence at once and
  // wakes the reader.
  std::thread([&] {
    // This thread is marked real-time, so the read of an uncached frame returns false with silence
    // instead of waiting.
    const host::RealtimeScope card;
    EXPECT_FALSE(disc.ReadAudio(1000, s));
  }).join();
  // Waits up to 200 × 5 ms, one second, for the reader to reach 150 reads ahead of frame 1000.
  for (int i = 0; i < 200 && device.reads < 150; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(device.reads.load(), 150);
  // These frames were read ahead, so their bytes carry their own frame numbers: 1001 & 0xFF and
  // 1100 & 0xFF.
  ASSERT_TRUE(disc.ReadAudio(1001, s));
  EXPECT_EQ(s[0], 1001 & 0xFF);
  ASSERT_TRUE(disc.ReadAudio(1100, s));
  EXPECT_EQ(s[0], 1100 & 0xFF);
}

// A frame as a recording reads it: waiting until the reader has it.
platform::Sector ReadWhenReady(const host::DeviceDisc& disc, std::uint32_t frame) {
  platform::Sector s{};
  // No RealtimeScope here, so the read waits for the reader. Its return value is not needed.
  disc.ReadAudio(frame, s);
  return s;
}

std::int16_t Left(const platform::Sector& s, std::size_t sample) {
  // Each stereo sample takes 4 bytes, with the left channel's 16 bits first.
  return static_cast<std::int16_t>(platform::Get16(s, sample * 4));
}

// A sector the drive cannot read is heard as the last good audio fading out, and the
// audio after it fades in: no step anywhere, so no click.
TEST(DeviceDisc, AnUnreadableSectorFadesOutAndTheNextFadesIn) {
  FakeDevice device;
  device.unreadable = {1010, 1011};
  host::DeviceDisc disc(device, device.toc);
  // Frames 1010 and 1011 fail, so they bracket the fade. Frame 1009 is the last good one, and 1012
  // is the first good one after the gap.
  const platform::Sector before = ReadWhenReady(disc, 1009);
  const platform::Sector gone = ReadWhenReady(disc, 1010);
  const platform::Sector silent = ReadWhenReady(disc, 1011);
  const platform::Sector after = ReadWhenReady(disc, 1012);
  const std::size_t last = platform::kSamplesPerFrame - 1;
  EXPECT_EQ(Left(gone, 0), Left(before, last));  // continues where the good audio ended
  EXPECT_EQ(Left(gone, last), 0);
  for (std::size_t i = 1; i <= last; ++i) {
    // The step limit comes from frame 1009's first left sample. Every byte is 0xF1, so the sample
    // is the int16 0xF1F1, which is −3599. That gives at most 3599/100 + 1 = 36 per sample.
    EXPECT_LE(std::abs(Left(gone, i) - Left(gone, i - 1)), std::abs(Left(before, 0)) / 100 + 1) << i;
  }
  // The second bad frame is pure silence, not the 0x80 noise the failed read left.
  EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(Left(after, 0), 0);
  EXPECT_EQ(Left(after, last), static_cast<std::int16_t>(0xF4F4));  // every byte of frame 1012 is 1012 & 0xFF
}

TEST(DeviceDisc, MovesTheRealDrivesMechanics) {
  FakeDevice device;
  host::DeviceDisc disc(device, device.toc);
  platform::ManualClock clock;
  // The DeviceDisc is both the drive's audio source and its mechanism, so tray and lock commands
  // reach the fake device.
  platform::EmulatedDrive drive(clock, &disc);
  drive.SetMechanism(&disc);
  platform::Memory memory;
  platform::EmulatedMscdex mscdex(memory);
  mscdex.AddDrive(3, drive);
  cdlib::CdAttach(mscdex, memory);
  std::uint16_t n = 0;
  ASSERT_EQ(cdlib::CdInit(n), 0);
  EXPECT_EQ(cdlib::CdLockDoor(1), 0);
  EXPECT_EQ(cdlib::CdLockDoor(0), 0);
  device.next = DeviceStatus::Failed;
  EXPECT_EQ(cdlib::CdEject(), 0x0C);
  EXPECT_FALSE(drive.state().trayOpen) << "the emulated tray follows the real one";
  EXPECT_EQ(cdlib::CdEject(), 0);
  EXPECT_TRUE(drive.state().trayOpen);
  // Both ejects reach the device, including the one that failed.
  EXPECT_EQ(device.calls, (std::vector<std::string>{"lock", "unlock", "eject", "eject"}));
  cdlib::CdDetach();
}

}  // namespace

namespace {

// A drive that takes its time over eject.
class SlowDevice final : public host::CdDevice {
 public:
  std::chrono::milliseconds ejectTakes{2000};
  host::DeviceCaps Capabilities() override { return {true, true, true}; }
  bool ReadToc(platform::DiscToc&) override { return false; }
  DeviceStatus ReadAudio(std::uint32_t, platform::Sector&) override { return DeviceStatus::Ok; }
  DeviceStatus PlayAudio(std::uint32_t, std::uint32_t) override { return DeviceStatus::Ok; }
  DeviceStatus Pause() override { return DeviceStatus::Ok; }
  DeviceStatus Resume() override { return DeviceStatus::Ok; }
  DeviceStatus Stop() override { return DeviceStatus::Ok; }
  // Track 5 marks an answer that really came from this device.
  DeviceStatus ReadSubChannel(host::SubChannel& q) override {
    q.track = 5;
    return DeviceStatus::Ok;
  }
  DeviceStatus Eject() override {
    std::this_thread::sleep_for(ejectTakes);
    return DeviceStatus::Ok;
  }
  // Always fails, to show that a failure answered in time comes through unchanged.
  DeviceStatus CloseTray() override { return DeviceStatus::Failed; }
  DeviceStatus Lock(bool) override { return DeviceStatus::Ok; }
  int MediaChanged() override { return 0; }
};

TEST(AsyncDevice, ASlowDriveNeverHoldsTheProgramLong) {
  SlowDevice slow;
  host::AsyncDevice device(slow, std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  // The eject is still running after 100 ms, so AsyncDevice gives up with NotReady while the eject
  // goes on.
  EXPECT_EQ(device.Eject(), DeviceStatus::NotReady);  // still ejecting when the time is up
  host::SubChannel q;
  // While the eject occupies the device, other commands are answered NotReady at once instead of
  // queuing behind it.
  EXPECT_EQ(device.ReadSubChannel(q), DeviceStatus::NotReady) << "busy: answered at once";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the eject has finished
  EXPECT_EQ(device.ReadSubChannel(q), DeviceStatus::Ok);
  EXPECT_EQ(q.track, 5);
  EXPECT_EQ(device.CloseTray(), DeviceStatus::Failed) << "answers in time pass through";
  // With an instant eject, the answer arrives inside the 100 ms limit and is Ok.
  slow.ejectTakes = std::chrono::milliseconds(0);
  EXPECT_EQ(device.Eject(), DeviceStatus::Ok);
}

}  // namespace

#include <cdio/cdio.h>

namespace {

// libcdio's image driver serves cdparanoia as a drive does: a BIN/CUE image read as a
// drive comes through the error-correcting reads frame for frame.
TEST(Libcdio, AnImageIsReadThroughParanoiaAsADrive) {
  namespace fs = std::filesystem;
  // The process id in the name keeps parallel runs of this test apart.
  const fs::path dir = fs::path(::testing::TempDir()) / ("paranoia-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream bin(dir / "a.bin", std::ios::binary);
    platform::Sector s{};
    // Writes 300 frames. In every sample the left channel holds the frame number and the right
    // holds the frame number XOR 0x5A5A, so each frame and both channels can be told apart.
    for (std::uint32_t f = 150; f < 150 + 300; ++f) {
      for (std::size_t i = 0; i < platform::kSamplesPerFrame; ++i) {
        platform::Put16(s, i * 4, static_cast<std::uint16_t>(f));
        platform::Put16(s, i * 4 + 2, static_cast<std::uint16_t>(f ^ 0x5A5A));
      }
      bin.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
    }
    std::ofstream(dir / "a.cue") << "FILE \"" << (dir / "a.bin").string()
                                 << "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  }
  std::string error;
  const auto device = host::OpenLibcdioDevice((dir / "a.cue").string(), error);
  ASSERT_NE(device, nullptr) << error;
  platform::DiscToc toc;
  ASSERT_TRUE(device->ReadToc(toc));
  // The cue's single track starts at frame 150, so 300 frames end at lead-out 450.
  EXPECT_EQ(toc.leadOut, 450u);
  std::vector<std::uint32_t> wrong;
  // The list takes in the first frames, the middle, the last frame (449), and then a jump back to
  // 200.
  for (const std::uint32_t f : {150u, 151u, 152u, 300u, 301u, 449u, 200u}) {
    platform::Sector s{};
    ASSERT_EQ(device->ReadAudio(f, s), DeviceStatus::Ok) << f;
    for (std::size_t i = 0; i < platform::kSamplesPerFrame; ++i) {
      if (platform::Get16(s, i * 4) != f || platform::Get16(s, i * 4 + 2) != (f ^ 0x5A5A)) {
        wrong.push_back(f);
        break;
      }
    }
  }
  // gtest builds the message only when the check fails, so front() is reached only when wrong has
  // an entry.
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames wrong, the first " << wrong.front();
  const host::ReadCounts counts = device->Counts();
  EXPECT_EQ(counts.verified, 7u);  // every read went through paranoia
  EXPECT_EQ(counts.skipped, 0u);
  fs::remove_all(dir);
}

// Each libcdio outcome becomes the device error the driver answers with: what the drive
// cannot do is "unknown command", apart from what it failed to do.
TEST(Libcdio, ErrorsMapToDeviceErrors) {
  struct Case {
    driver_return_code_t code;
    std::uint8_t error;
  };
  for (const Case c :
       {Case{DRIVER_OP_SUCCESS, 0x00}, Case{DRIVER_OP_UNSUPPORTED, 0x03}, Case{DRIVER_OP_NOT_PERMITTED, 0x03},
        Case{DRIVER_OP_UNINIT, 0x02}, Case{DRIVER_OP_NO_DRIVER, 0x02}, Case{DRIVER_OP_BAD_PARAMETER, 0x08},
        Case{DRIVER_OP_ERROR, 0x0C}, Case{DRIVER_OP_BAD_POINTER, 0x0C}}) {
    // Two steps: libcdio's code becomes a device status, then the status becomes the driver's
    // error byte. NOT_PERMITTED shares 0x03 with UNSUPPORTED, and BAD_POINTER shares 0x0C with
    // ERROR.
    EXPECT_EQ(host::DeviceErrorCode(host::StatusFromLibcdio(c.code)), c.error) << c.code;
  }
}

}  // namespace
