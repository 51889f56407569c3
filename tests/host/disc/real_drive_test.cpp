// A real drive through a fake device: the translation of device requests into drive
// commands, and of the drive's answers and errors back into bytes.
#include <gtest/gtest.h>

#include <thread>

#include "cdlib/internal.h"
#include "host/disc/drive/async_device.h"
#include "host/disc/drive/device_disc.h"
#include "host/disc/drive/libcdio_device.h"
#include "host/disc/drive/pass_through.h"
#include "platform/mscdex/emulated_mscdex.h"

namespace {

using host::DeviceStatus;

// Stands in for a drive: it logs each command's name in calls, answers the pending next status
// once, and moves q.audio only when that answer is Ok, so a failed command leaves the reported
// play state as it was.
class FakeDevice final : public host::CdDevice {
 public:
  std::vector<std::string> calls;
  host::DeviceCaps caps{true, true, true};
  // Take resets this to Ok after one command answers it, so a test must set it again before each
  // command it wants to fail.
  DeviceStatus next = DeviceStatus::Ok;  // what the next command answers
  host::SubChannel q;
  // Three tracks of 4500 frames; the third is flagged as data, and from frame 150 they start at
  // 150, 4650 and 9150, ending at 13650.
  platform::DiscToc toc = platform::MakeToc(std::vector<platform::TrackSpec>{{4500}, {4500}, {4500, true}});
  // ReadToc still copies toc when this is false; only its return value reports that no disc is
  // present.
  bool hasDisc = true;
  // Atomic because DeviceDisc calls ReadAudio from its own reader thread while the test polls this
  // count.
  std::atomic<int> reads{0};

  host::DeviceCaps Capabilities() override { return caps; }
  bool ReadToc(platform::DiscToc& out) override {
    out = toc;
    return hasDisc;
  }
  DeviceStatus ReadAudio(std::uint32_t frame, platform::Sector& out) override {
    ++reads;
    // Only the frame's low byte fits a sector byte, so tests compare s[0] with frame & 0xFF.
    out.fill(static_cast<std::uint8_t>(frame & 0xFF));
    return DeviceStatus::Ok;
  }
  DeviceStatus PlayAudio(std::uint32_t start, std::uint32_t end) override {
    calls.push_back("play " + std::to_string(start) + "-" + std::to_string(end));
    // Checked before Take resets next, so a failed play does not mark the drive as playing.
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
  // Closing the tray and locking keep whatever audio state was current.
  DeviceStatus CloseTray() override { return Record("close", q.audio); }
  DeviceStatus Lock(bool lock) override { return Record(lock ? "lock" : "unlock", q.audio); }
  int MediaChanged() override { return 0; }

 private:
  // Returns the pending status and clears it, so one injected failure affects exactly one command.
  DeviceStatus Take() {
    const DeviceStatus s = next;
    next = DeviceStatus::Ok;
    return s;
  }
  // Logs the command even when it fails; the status only decides whether the audio state moves to
  // after.
  DeviceStatus Record(const std::string& what, host::SubChannel::Audio after) {
    calls.push_back(what);
    if (next == DeviceStatus::Ok) q.audio = after;
    return Take();
  }
};

// Connects FakeDevice through a PassThroughDrive as drive 3 of an emulated MSCDEX, then attaches
// cdlib to it; the drive must exist before AddDrive, and CdInit must succeed before any key is
// sent.
class PassThrough : public ::testing::Test {
 protected:
  void SetUp() override {
    drive = std::make_unique<host::PassThroughDrive>(device);
    mscdex.AddDrive(3, *drive);
    cdlib::CdAttach(mscdex, memory);
    std::uint16_t n = 0;
    ASSERT_EQ(cdlib::CdInit(n), 0);
    cdlib::FrameCount length = 0;
    cdlib::CdDiscLength(length);  // as the readout does before any key
  }
  // Detaching here lets the next test attach cdlib from scratch.
  void TearDown() override { cdlib::CdDetach(); }
  FakeDevice device;
  platform::Memory memory;
  platform::EmulatedMscdex mscdex{memory};
  std::unique_ptr<host::PassThroughDrive> drive;
};

TEST_F(PassThrough, KeysBecomeDriveCommands) {
  EXPECT_EQ(cdlib::CdPlay(1, 0, -1), 0);
  EXPECT_EQ(cdlib::CdPause(), 0);
  EXPECT_EQ(cdlib::CdResume(), 0);
  EXPECT_EQ(cdlib::CdStop(), 0);
  EXPECT_EQ(cdlib::CdLockDoor(1), 0);
  // A refused eject never reaches the device: the expected log below holds a single eject, the one
  // sent after unlock.
  EXPECT_EQ(cdlib::CdEject(), 0x0C) << "the door is locked";
  EXPECT_EQ(cdlib::CdLockDoor(0), 0);
  EXPECT_EQ(cdlib::CdEject(), 0);
  EXPECT_EQ(cdlib::CdCloseTray(), 0);
  // 150-13650 runs from track 1's first frame to the disc's end. The second pause comes from
  // CdStop, which pauses a playing drive before it stops it.
  const std::vector<std::string> expected = {"play 150-13650", "pause",  "resume", "pause", "stop",
                                             "lock",           "unlock", "eject",  "close"};
  EXPECT_EQ(device.calls, expected);
}

// Relative 80 frames is 0:01:05 at 75 frames a second. Absolute 10×4500 + 16×75 + 3 is 10:16:03.
// Only the track byte is BCD; the times come back as plain numbers.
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

TEST_F(PassThrough, DeviceErrorsMapToDriverErrors) {
  struct Case {
    DeviceStatus status;
    cdlib::CdResult code;
  };
  // Each status is injected twice, because Take clears it after the first command answers it.
  for (const Case c : {Case{DeviceStatus::Unsupported, 0x03}, Case{DeviceStatus::NotReady, 0x02},
                       Case{DeviceStatus::BadAddress, 0x08}, Case{DeviceStatus::Failed, 0x0C}}) {
    device.next = c.status;
    EXPECT_EQ(cdlib::CdCloseTray(), c.code);
    device.next = c.status;
    // Frame 150 is track 1's first frame, so the address itself is valid and only the injected
    // status decides the answer.
    EXPECT_EQ(cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(150), 75, 1), c.code);
  }
}

TEST_F(PassThrough, UnsupportedIsKeptApartFromFailed) {
  // With no capabilities, eject and lock are refused with 0x03 before any command is sent.
  device.caps = host::DeviceCaps{false, false, false};
  EXPECT_EQ(cdlib::CdEject(), 0x03);
  EXPECT_EQ(cdlib::CdLockDoor(1), 0x03);
  EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "eject"), 0) << "nothing sent";
}

TEST_F(PassThrough, DataTracksAndAddressesAreChecked) {
  // 9150 is 150 + 2×4500, the first frame of the data track. Frame 100 lies before track 1's start
  // at 150.
  EXPECT_EQ(cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(9150), 75, 1), 0x08);  // track 3: data
  EXPECT_EQ(cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(100), 75, 1), 0x08);
  EXPECT_TRUE(device.calls.empty());
}

// The miss at frame 1000 starts the reader. The loop waits at most 200 × 5 ms for 150 device
// reads, after which 1001 and 1100 come from what was read ahead.
TEST(DeviceDisc, ReadsAheadOfThePlayOnItsOwnThread) {
  FakeDevice device;
  host::DeviceDisc disc(device, device.toc);
  platform::Sector s{};
  // The first read of a frame not yet read answers silence at once and wakes the reader.
  EXPECT_FALSE(disc.ReadAudio(1000, s));
  for (int i = 0; i < 200 && device.reads < 150; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(device.reads.load(), 150);
  ASSERT_TRUE(disc.ReadAudio(1001, s));
  EXPECT_EQ(s[0], 1001 & 0xFF);
  ASSERT_TRUE(disc.ReadAudio(1100, s));
  EXPECT_EQ(s[0], 1100 & 0xFF);
}

// With DeviceDisc as the emulated drive's mechanism, the emulated tray opens only when the real
// eject succeeds.
TEST(DeviceDisc, MovesTheRealDrivesMechanics) {
  FakeDevice device;
  host::DeviceDisc disc(device, device.toc);
  platform::ManualClock clock;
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
  // Only the first eject fails; the second finds next reset to Ok.
  device.next = DeviceStatus::Failed;
  EXPECT_EQ(cdlib::CdEject(), 0x0C);
  EXPECT_FALSE(drive.state().trayOpen) << "the emulated tray follows the real one";
  EXPECT_EQ(cdlib::CdEject(), 0);
  EXPECT_TRUE(drive.state().trayOpen);
  EXPECT_EQ(device.calls, (std::vector<std::string>{"lock", "unlock", "eject", "eject"}));
  cdlib::CdDetach();
}

}  // namespace

namespace {

// A drive that takes its time over eject.
class SlowDevice final : public host::CdDevice {
 public:
  // Two seconds, far longer than the 100 ms that AsyncDevice below waits for an answer.
  std::chrono::milliseconds ejectTakes{2000};
  host::DeviceCaps Capabilities() override { return {true, true, true}; }
  bool ReadToc(platform::DiscToc&) override { return false; }
  DeviceStatus ReadAudio(std::uint32_t, platform::Sector&) override { return DeviceStatus::Ok; }
  DeviceStatus PlayAudio(std::uint32_t, std::uint32_t) override { return DeviceStatus::Ok; }
  DeviceStatus Pause() override { return DeviceStatus::Ok; }
  DeviceStatus Resume() override { return DeviceStatus::Ok; }
  DeviceStatus Stop() override { return DeviceStatus::Ok; }
  DeviceStatus ReadSubChannel(host::SubChannel& q) override {
    q.track = 5;
    return DeviceStatus::Ok;
  }
  DeviceStatus Eject() override {
    std::this_thread::sleep_for(ejectTakes);
    return DeviceStatus::Ok;
  }
  // Fails at once, so the test can see that an answer given in time passes through unchanged.
  DeviceStatus CloseTray() override { return DeviceStatus::Failed; }
  DeviceStatus Lock(bool) override { return DeviceStatus::Ok; }
  int MediaChanged() override { return 0; }
};

TEST(AsyncDevice, ASlowDriveNeverHoldsTheProgramLong) {
  SlowDevice slow;
  host::AsyncDevice device(slow, std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  // Eject gives up after the 100 ms limit with NotReady while the slow eject keeps running; the
  // next call is answered NotReady at once because the device is still busy.
  EXPECT_EQ(device.Eject(), DeviceStatus::NotReady);  // still ejecting when the time is up
  host::SubChannel q;
  EXPECT_EQ(device.ReadSubChannel(q), DeviceStatus::NotReady) << "busy: answered at once";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  // 2100 ms outlasts the 2000 ms eject, so the device is free again.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the eject has finished
  EXPECT_EQ(device.ReadSubChannel(q), DeviceStatus::Ok);
  EXPECT_EQ(q.track, 5);
  EXPECT_EQ(device.CloseTray(), DeviceStatus::Failed) << "answers in time pass through";
  // A zero-length eject finishes within the limit, so its Ok comes through.
  slow.ejectTakes = std::chrono::milliseconds(0);
  EXPECT_EQ(device.Eject(), DeviceStatus::Ok);
}

}  // namespace

#include <cdio/cdio.h>

namespace {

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
    // Goes through DeviceStatus, so each libcdio code lands on one of the same four driver codes
    // (0x03, 0x02, 0x08, 0x0C) as the pass-through test, or 0x00 on success.
    EXPECT_EQ(host::DeviceErrorCode(host::StatusFromLibcdio(c.code)), c.error) << c.code;
  }
}

}  // namespace
