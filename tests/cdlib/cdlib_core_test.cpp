// The library's bottom layer: request sequences, request bytes and results.
#include <gtest/gtest.h>

#include "cdlib/internal.h"
#include "platform/mscdex/emulated_mscdex.h"
#include "tests/support/library_fixture.h"

namespace {

using testing_support::ErrorStatus;
using testing_support::Injection;
using testing_support::LibraryFixture;
using testing_support::Seconds;
using Strings = std::vector<std::string>;

// How the drive is left before the call under test: playing from track 1, or playing and then
// stopped once, which the table treats as paused.
enum class Start { Stopped, Playing, Paused };

// One row of the table: the call, the request names the recorder must see in order, the call's
// result and the drive's audio state afterwards.
struct EntryCase {
  const char* name;
  Start start;
  std::function<cdlib::CdResult()> call;
  Strings requests;
  cdlib::CdResult result;
  platform::Audio after;
};

class EntryPoints : public LibraryFixture, public ::testing::WithParamInterface<EntryCase> {};

// In the table CdStop always sends STOP twice, CdPause reads with "IN 15" and sends STOP unless
// already paused, returning 35 then, and CdResume sends RESUME only from paused, returning 36
// otherwise.
TEST_P(EntryPoints, SendTheirRequestsInOrder) {
  const EntryCase& c = GetParam();
  if (c.start != Start::Stopped) {
    ASSERT_EQ(cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(TrackStart(1)), Seconds(60), 1), 0);
    // Advance(2) lets the play run before the call; the Paused start adds one STOP, which leaves
    // the drive paused.
    Advance(2);
  }
  if (c.start == Start::Paused) {
    ASSERT_EQ(cdlib::StopAudioRequest(0), 0);
  }
  // Clearing here keeps the setup's PLAY and STOP requests out of the comparison.
  recorder().Clear();
  EXPECT_EQ(c.call(), c.result);
  EXPECT_EQ(Requests(), c.requests);
  EXPECT_EQ(drive().state().play.audio, c.after);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, EntryPoints,
    ::testing::Values(
        EntryCase{"StopRunning", Start::Playing, cdlib::CdStop, {"STOP", "STOP"}, 0, platform::Audio::Stopped},
        EntryCase{"StopPaused", Start::Paused, cdlib::CdStop, {"STOP", "STOP"}, 0, platform::Audio::Stopped},
        EntryCase{"StopStopped", Start::Stopped, cdlib::CdStop, {"STOP", "STOP"}, 0, platform::Audio::Stopped},
        EntryCase{"PauseRunning", Start::Playing, cdlib::CdPause, {"IN 15", "STOP"}, 0, platform::Audio::Paused},
        EntryCase{"PausePaused", Start::Paused, cdlib::CdPause, {"IN 15"}, 35, platform::Audio::Paused},
        EntryCase{"PauseStopped", Start::Stopped, cdlib::CdPause, {"IN 15", "STOP"}, 0, platform::Audio::Stopped},
        EntryCase{"ResumePaused", Start::Paused, cdlib::CdResume, {"IN 15", "RESUME"}, 0, platform::Audio::Playing},
        EntryCase{"ResumeRunning", Start::Playing, cdlib::CdResume, {"IN 15"}, 36, platform::Audio::Playing},
        EntryCase{"ResumeStopped", Start::Stopped, cdlib::CdResume, {"IN 15"}, 36, platform::Audio::Stopped},
        EntryCase{"EjectRunning", Start::Playing, cdlib::CdEject, {"STOP", "STOP", "OUT 0"}, 0, platform::Audio::Stopped},
        EntryCase{"CloseTray", Start::Stopped, cdlib::CdCloseTray, {"OUT 5"}, 0, platform::Audio::Stopped},
        EntryCase{"Lock", Start::Playing, [] { return cdlib::CdLockDoor(1); }, {"OUT 1"}, 0, platform::Audio::Playing},
        EntryCase{"AudioActive", Start::Paused, [] { return cdlib::CdAudioActive(); }, {"IN 15"}, 1, platform::Audio::Paused},
        EntryCase{"AudioInactive", Start::Stopped, [] { return cdlib::CdAudioActive(); }, {"IN 15"}, 0, platform::Audio::Stopped},
        EntryCase{"DeviceStatus", Start::Stopped, [] { std::uint32_t v = 0; return cdlib::CdDeviceStatus(v); }, {"IN 6"}, 0, platform::Audio::Stopped},
        EntryCase{"MediaChanged", Start::Stopped, [] { std::int16_t v = 0; return cdlib::CdMediaChanged(v); }, {"IN 9"}, 0, platform::Audio::Stopped}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LibraryFixture, PlayRequestBytesAreExact) {
  ASSERT_EQ(cdlib::PlayAudioRequest(0, 0x00123456u, 0x01020304u, 1), 0x08);  // 18:52:86 is off the disc
  const auto& call = recorder().calls.back();
  // Byte 0 is the length 22, byte 2 the command 0x84, byte 13 the addressing mode 1, bytes 14 to
  // 17 the start and 18 to 21 the count, each low byte first; bytes 1 and 3 to 12 stay 0.
  const std::vector<std::uint8_t> expected = {22, 0, 0x84, 0,    0,    0,    0,    0,    0,    0,    0,
                                              0,  0, 1,    0x56, 0x34, 0x12, 0x00, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(call.request, expected);
  EXPECT_EQ(call.status, ErrorStatus(0x08));
  // AX 0x1510 is MSCDEX's send-device-request call.
  EXPECT_EQ(call.in.ax, 0x1510);
  EXPECT_EQ(call.in.cx, 3);  // drive D
}

// The request record is shared: STOP rewrites only the 13-byte header, so byte 13 and the count at
// 18 still hold PLAY's mode 1 and count 75.
TEST_F(LibraryFixture, StopIsTheHeaderAloneAndKeepsThePlayFields) {
  cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(TrackStart(2)), 75, 1);
  cdlib::StopAudioRequest(0);
  const auto& request = recorder().calls.back().request;
  ASSERT_EQ(request.size(), 13u);  // MSCDEX passes on only `length` bytes
  EXPECT_EQ(request[0], 13);
  EXPECT_EQ(request[2], 0x85);
  const auto& record = cdlib::CdState().audioRequest.bytes;
  EXPECT_EQ(record[13], 1);  // what PLAY AUDIO left there
  EXPECT_EQ(platform::Get32(record, 18), 75u);
}

// An IOCTL output request is 26 bytes with command 0x0C; bytes 14 to 17 point at the control
// block, 18 holds its length 2, and the block is {1, 2}, its second byte the argument's low byte.
TEST_F(LibraryFixture, IoctlRequestBytesAndControlBlock) {
  ASSERT_EQ(cdlib::CdLockDoor(0x0102), 0x0C);  // only the low byte counts: function 2, refused
  const auto& call = recorder().calls.back();
  ASSERT_EQ(call.request.size(), 26u);
  EXPECT_EQ(call.request[0], 26);
  EXPECT_EQ(call.request[2], 0x0C);
  EXPECT_EQ(call.request[13], 0);  // media descriptor
  const platform::FarPtr at{platform::Get16(call.request, 14), platform::Get16(call.request, 16)};
  EXPECT_NE(at.segment, 0);
  EXPECT_EQ(platform::Get16(call.request, 18), 2);  // transfer count
  EXPECT_EQ(platform::Get16(call.request, 20), 0);
  EXPECT_EQ(platform::Get32(call.request, 22), 0u);
  EXPECT_EQ(call.block, (std::vector<std::uint8_t>{1, 2}));
  // The reserved bytes of the header are never written.
  for (std::size_t i = 5; i < 13; ++i) EXPECT_EQ(call.request[i], 0) << i;
}

// The result is the status word's low byte only when bit 15 is set: 0x8102 gives 2 and 0x830C
// gives 12, while 0x0100 and 0x0300 give 0, and so does 0x8000, whose low byte is 0.
TEST_F(LibraryFixture, StatusWordToResult) {
  struct Case {
    std::uint16_t status;
    cdlib::CdResult result;
  };
  for (const Case c : {Case{0x0100, 0}, Case{0x0300, 0}, Case{0x8102, 2}, Case{0x8000, 0}, Case{0x0000, 0},
                       Case{0x80FF, 255}, Case{0x830C, 12}}) {
    recorder().inject = [&](const auto&) { return Injection{c.status}; };
    EXPECT_EQ(cdlib::CdCloseTray(), c.result) << std::hex << c.status;
  }
}

// A failing first STOP returns its error at once, so the second STOP is never sent.
TEST_F(LibraryFixture, StopEndsEarlyWhenTheFirstRequestFails) {
  recorder().inject = [](const auto&) { return Injection{ErrorStatus(2)}; };
  EXPECT_EQ(cdlib::CdStop(), 2);
  EXPECT_EQ(Requests(), (Strings{"STOP"}));
}

// Only requests with command 0x85 fail here; the eject is still sent and its success decides the
// result, 0.
TEST_F(LibraryFixture, EjectIsSentEvenWhenTheStopFails) {
  recorder().inject = [](const testing_support::Call& c) -> std::optional<Injection> {
    if (c.request[2] == 0x85) return Injection{ErrorStatus(2)};
    return std::nullopt;
  };
  EXPECT_EQ(cdlib::CdEject(), 0);
  EXPECT_EQ(Requests(), (Strings{"STOP", "OUT 0"}));
  EXPECT_TRUE(drive().state().trayOpen);
}

// Locking makes the eject fail with 0x0C and leave the tray shut; after unlocking the same call
// opens it.
TEST_F(LibraryFixture, EjectWithTheDoorLockedReturnsTheDriveError) {
  ASSERT_EQ(cdlib::CdLockDoor(1), 0);
  EXPECT_EQ(cdlib::CdEject(), 0x0C);
  EXPECT_FALSE(drive().state().trayOpen);
  ASSERT_EQ(cdlib::CdLockDoor(0), 0);
  EXPECT_EQ(cdlib::CdEject(), 0);
  EXPECT_TRUE(drive().state().trayOpen);
}

TEST_F(LibraryFixture, MediaChangedReportsOnceThenUnchanged) {
  std::int16_t v = 5;
  EXPECT_EQ(cdlib::CdMediaChanged(v), 0);
  EXPECT_EQ(v, -1);  // the disc counts as new at power-on
  EXPECT_EQ(cdlib::CdMediaChanged(v), 0);
  EXPECT_EQ(v, 1);
  // A read that fails without the driver writing the byte stores "don't know".
  recorder().inject = [](const auto&) { return Injection{ErrorStatus(2)}; };
  v = 5;
  EXPECT_EQ(cdlib::CdMediaChanged(v), 2);
  EXPECT_EQ(v, 0);
}

// The status comes from the block the last good read filled: the failing read returns 2 yet still
// yields the 1 read while paused, not the caller's 7.
TEST_F(LibraryFixture, AudioStatusAfterAFailedReadKeepsTheBlock) {
  cdlib::PlayAudioRequest(0, cdlib::FramesToRedBook(TrackStart(1)), 750, 1);
  cdlib::StopAudioRequest(0);  // paused
  std::uint16_t s = 0;
  ASSERT_EQ(cdlib::CdAudioStatus(s), 0);
  EXPECT_EQ(s, 1);
  recorder().inject = [](const auto&) { return Injection{ErrorStatus(2)}; };
  s = 7;
  EXPECT_EQ(cdlib::CdAudioStatus(s), 2);
  EXPECT_EQ(s, 1);  // what the block held
}

TEST_F(LibraryFixture, DeviceStatusBits) {
  std::uint32_t bits = 0;
  ASSERT_EQ(cdlib::CdDeviceStatus(bits), 0);
  EXPECT_EQ(bits & 0x1u, 0u);        // door closed
  EXPECT_NE(bits & 0x2u, 0u);        // unlocked
  EXPECT_NE(bits & (1u << 9), 0u);   // Red Book addressing
  EXPECT_EQ(bits & (1u << 11), 0u);  // a disc is in
  // After ejecting, a fresh status request reports bit 0 and bit 11 set.
  cdlib::CdEject();
  ASSERT_EQ(cdlib::CdDeviceStatus(bits), 0);
  EXPECT_NE(bits & 0x1u, 0u);
  EXPECT_NE(bits & (1u << 11), 0u);
}

// CdInit and CdSelectDrive against machines with no, one and two drive letters.
class DriveLetters : public ::testing::Test {
 protected:
  // CdAttach binds the library to members of this fixture, which are destroyed after TearDown, so
  // the library is detached before they go.
  void TearDown() override { cdlib::CdDetach(); }
  platform::ManualClock clock;
  platform::Memory memory;
  platform::TocDisc disc{platform::DemoDiscToc()};
};

// With MSCDEX absent, and with it present but holding no drive, CdInit returns 35 and leaves count
// untouched; CdSelectDrive then refuses letter 3 with 34.
TEST_F(DriveLetters, NoMscdexAndNoLetters) {
  platform::AbsentMscdex absent;
  cdlib::CdAttach(absent, memory);
  std::uint16_t count = 77;
  EXPECT_EQ(cdlib::CdInit(count), 35);
  EXPECT_EQ(count, 77);
  platform::EmulatedMscdex empty(memory);
  cdlib::CdAttach(empty, memory);
  EXPECT_EQ(cdlib::CdInit(count), 35);
  EXPECT_EQ(count, 77);
  EXPECT_EQ(cdlib::CdSelectDrive(3), 34);
}

// Letters 4 and 5 are two drives holding the same disc; CdInit counts both and selects the first,
// so the later STOP goes to letter 4, subunit 0.
TEST_F(DriveLetters, TwoDrivesUseTheFirstLetter) {
  platform::EmulatedDrive e(clock, &disc);
  platform::EmulatedDrive f(clock, &disc);
  platform::EmulatedMscdex mscdex(memory);
  mscdex.AddDrive(4, e);
  mscdex.AddDrive(5, f);
  testing_support::RecordingMscdex recorder(mscdex, memory);
  cdlib::CdAttach(recorder, memory);
  std::uint16_t count = 0;
  ASSERT_EQ(cdlib::CdInit(count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(cdlib::CdState().driveNumber, 4);
  // The device list: subunit, then the driver's header address, per letter.
  EXPECT_EQ(cdlib::CdState().driveList[0], 0);
  EXPECT_EQ(platform::Get16(cdlib::CdState().driveList, 3), 0x0070);
  cdlib::CdStop();
  EXPECT_EQ(recorder.calls.back().in.cx, 4);
  EXPECT_EQ(recorder.calls.back().request[1], 0);  // subunit
  // Only the low 8 bits of the letter count: 261 is F.
  EXPECT_EQ(cdlib::CdSelectDrive(261), 0);
  EXPECT_EQ(cdlib::CdState().driveNumber, 5);
  EXPECT_EQ(cdlib::CdSelectDrive(2), 34);  // C: a hard disk
  EXPECT_EQ(cdlib::CdState().driveNumber, 5);
  ASSERT_EQ(cdlib::CdInit(count), 0);  // starts again: back to the first letter
  EXPECT_EQ(cdlib::CdState().driveNumber, 4);
}

// 259 has low byte 3, the one drive's letter.
TEST_F(DriveLetters, SelectDriveByLowByte) {
  platform::EmulatedDrive d(clock, &disc);
  platform::EmulatedMscdex mscdex(memory);
  mscdex.AddDrive(3, d);
  cdlib::CdAttach(mscdex, memory);
  EXPECT_EQ(cdlib::CdSelectDrive(259), 0);
  EXPECT_EQ(cdlib::CdState().driveNumber, 3);
}

// MSCDEX that refuses the device list.
class RefusingList final : public platform::Mscdex {
 public:
  // Reports one drive starting at letter 6, so CdInit stores those before the list call fails.
  void GetNumberOfDrives(platform::Registers& r) override {
    r.bx = 1;
    r.cx = 6;
  }
  // A set carry is the refusal; the other registers are left as they came.
  void GetDriveDeviceList(platform::Registers& r) override { r.carry = true; }
  void DriveCheck(platform::Registers&) override {}
  void SendDeviceRequest(platform::Registers&) override {}
};

// CdInit returns 35 and leaves count alone, yet driveCount 1 and driveNumber 6 from the count call
// stay stored.
TEST_F(DriveLetters, RefusedDeviceList) {
  RefusingList mscdex;
  cdlib::CdAttach(mscdex, memory);
  std::uint16_t count = 9;
  EXPECT_EQ(cdlib::CdInit(count), 35);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(cdlib::CdState().driveCount, 1);
  EXPECT_EQ(cdlib::CdState().driveNumber, 6);
}

// Without CdInit the library addresses letter 0 while the only drive is letter 3, so the STOP
// reaches no drive and its audio state stays Stopped.
TEST_F(DriveLetters, RequestsToALetterThatIsNotACdRom) {
  platform::EmulatedDrive d(clock, &disc);
  platform::EmulatedMscdex mscdex(memory);
  mscdex.AddDrive(3, d);
  cdlib::CdAttach(mscdex, memory);  // driveNumber 0 until CdInit
  EXPECT_EQ(cdlib::CdStop(), 0);    // carry set, the record left unchanged: status 0
  EXPECT_EQ(d.state().play.audio, platform::Audio::Stopped);
}

}  // namespace
