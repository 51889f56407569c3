#pragma once
// The CD audio library: drives a CD-ROM drive through MSCDEX device requests, knows the
// disc's track table and does the disc-time arithmetic. It prints nothing and allocates
// nothing; its records live in one module-level state for the whole run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/memory/memory.h"
#include "platform/mscdex/mscdex.h"

namespace cdlib {

// 0 for success, a device error code, or one of the library's own codes below.
using CdResult = std::uint16_t;
inline constexpr CdResult CdErrNotCdRom = 34;     // the letter is not a CD-ROM drive
inline constexpr CdResult CdErrUnavailable = 35;  // no drive; paused already; nothing active
inline constexpr CdResult CdErrNotPaused = 36;    // resume without a pause

// A record that crosses to MSCDEX: plain bytes, fields at named offsets.
template <std::size_t N>
struct Record {
  static constexpr std::size_t kSize = N;
  std::array<std::uint8_t, N> bytes{};
  std::span<std::uint8_t> span() { return bytes; }
  std::span<const std::uint8_t> span() const { return bytes; }
};

struct RequestHeader {
  static constexpr std::size_t kLength = 0;
  static constexpr std::size_t kSubunit = 1;
  static constexpr std::size_t kCommand = 2;
  static constexpr std::size_t kStatus = 3;
  static constexpr std::size_t kReserved = 5;  // 8 bytes, never written
  static constexpr std::size_t kSize = 13;
};

struct AudioRequest : Record<22> {
  static constexpr std::size_t kAddressingMode = 13;
  static constexpr std::size_t kStartSector = 14;
  static constexpr std::size_t kSectorCount = 18;
};

struct IoctlRequest : Record<26> {
  static constexpr std::size_t kMediaDescriptor = 13;
  static constexpr std::size_t kTransferAddress = 14;  // offset at 14, segment at 16
  static constexpr std::size_t kTransferCount = 18;
  static constexpr std::size_t kStartSector = 20;
  static constexpr std::size_t kVolumeIdPointer = 22;
};

// Every control block starts with its control code.
inline constexpr std::size_t kControlCode = 0;

struct AudioStatusInfo : Record<11> {
  static constexpr std::uint8_t kCode = 15;
  static constexpr std::size_t kAudioStatus = 1;  // bit 0: paused
  static constexpr std::size_t kResumeStart = 3;
  static constexpr std::size_t kResumeEnd = 7;
};
struct DeviceStatusInfo : Record<5> {
  static constexpr std::uint8_t kCode = 6;
  static constexpr std::size_t kDeviceParameters = 1;
};
struct MediaChangedInfo : Record<2> {
  static constexpr std::uint8_t kCode = 9;
  static constexpr std::size_t kMediaByte = 1;  // 1 unchanged, 0 don't know, -1 changed
};
struct EjectControl : Record<1> {
  static constexpr std::uint8_t kCode = 0;
};
struct LockDoorControl : Record<2> {
  static constexpr std::uint8_t kCode = 1;
  static constexpr std::size_t kLockFunction = 1;
};
struct CloseTrayControl : Record<1> {
  static constexpr std::uint8_t kCode = 5;
};
struct DiscInfo : Record<7> {
  static constexpr std::uint8_t kCode = 10;
  static constexpr std::size_t kLowestTrack = 1;
  static constexpr std::size_t kHighestTrack = 2;
  static constexpr std::size_t kLeadOut = 3;
};
struct TrackInfo : Record<7> {
  static constexpr std::uint8_t kCode = 11;
  static constexpr std::size_t kTrackNumber = 1;
  static constexpr std::size_t kStartAddress = 2;
  static constexpr std::size_t kTrackControl = 6;
};
struct QChannelInfo : Record<11> {
  static constexpr std::uint8_t kCode = 12;
  static constexpr std::size_t kControlAdr = 1;
  static constexpr std::size_t kTrackNumber = 2;  // packed BCD
  static constexpr std::size_t kIndex = 3;
  static constexpr std::size_t kTrackMinute = 4;
  static constexpr std::size_t kTrackSecond = 5;
  static constexpr std::size_t kTrackFrame = 6;
  static constexpr std::size_t kZero = 7;
  static constexpr std::size_t kDiscMinute = 8;
  static constexpr std::size_t kDiscSecond = 9;
  static constexpr std::size_t kDiscFrame = 10;
};

static_assert(AudioRequest::kSize == 22 && IoctlRequest::kSize == 26);
static_assert(AudioStatusInfo::kSize == 11 && DeviceStatusInfo::kSize == 5);
static_assert(DiscInfo::kSize == 7 && TrackInfo::kSize == 7 && QChannelInfo::kSize == 11);

// A disc position, frame in the low byte, then second, then minute, then a zero byte.
using RedBookAddress = std::uint32_t;
// Frames, 75 a second, 4500 a minute.
using FrameCount = std::uint32_t;
// Entry k - 1 is where track k begins; entry highestTrack is the lead-out.
inline constexpr std::size_t kTrackTableEntries = 100;
using TrackTable = std::array<RedBookAddress, kTrackTableEntries>;

// Bytes 2 to 10 of QChannelInfo, handed to callers.
struct QChannelPosition : Record<9> {
  static constexpr std::size_t kTrackNumber = 0;
  static constexpr std::size_t kIndex = 1;
  static constexpr std::size_t kTrackMinute = 2;
  static constexpr std::size_t kTrackSecond = 3;
  static constexpr std::size_t kTrackFrame = 4;
  static constexpr std::size_t kZero = 5;
  static constexpr std::size_t kDiscMinute = 6;
  static constexpr std::size_t kDiscSecond = 7;
  static constexpr std::size_t kDiscFrame = 8;
};
// Bytes 1 to 6 of DiscInfo, handed to callers.
struct DiscInfoRecord : Record<6> {
  static constexpr std::size_t kLowestTrack = 0;
  static constexpr std::size_t kHighestTrack = 1;
  static constexpr std::size_t kLeadOut = 2;
};

inline constexpr std::size_t kDriveListEntry = 5;
inline constexpr std::size_t kMaxDriveLetters = 26;

struct CdModuleState {
  std::uint8_t subunit = 0;
  std::uint16_t driveNumber = 0;
  std::uint16_t driveCount = 0;
  std::array<std::uint8_t, kMaxDriveLetters * kDriveListEntry> driveList{};
  AudioRequest audioRequest;
  IoctlRequest ioctlRequest;
  AudioStatusInfo audioStatusInfo;
  DeviceStatusInfo deviceStatusInfo;
  EjectControl ejectControl;
  CloseTrayControl closeTrayControl;
  LockDoorControl lockDoorControl;
  DiscInfo discInfo;
  QChannelInfo qChannelInfo;
};

// Loads the library onto a machine: the module state starts all zero, as at program
// load, and its records become addressable through the machine's memory map.
void CdAttach(platform::Mscdex& mscdex, platform::Memory& memory);
void CdDetach();
// The module state, read-only, for views and tests.
const CdModuleState& CdState();

// Entry points.
CdResult CdInit(std::uint16_t& driveCount);
CdResult CdSelectDrive(std::uint16_t drive);
CdResult CdStop();
CdResult CdPause();
CdResult CdResume();
CdResult CdEject();
CdResult CdCloseTray();
CdResult CdLockDoor(std::uint16_t lock);
CdResult CdAudioStatus(std::uint16_t& audioStatus);
std::uint16_t CdAudioActive();
CdResult CdDeviceStatus(std::uint32_t& deviceParameters);
CdResult CdMediaChanged(std::int16_t& changed);

CdResult CdTrackTable(std::span<RedBookAddress> table);
CdResult CdDiscLength(FrameCount& length);
CdResult CdDiscInfo(DiscInfoRecord& record);
CdResult CdQChannel(QChannelPosition& position);

CdResult CdPlay(std::int16_t track, std::uint16_t startSeconds, std::int16_t lengthSeconds);
CdResult CdNextTrack();
CdResult CdPrevTrack();
CdResult CdForward(std::uint16_t seconds);
CdResult CdRewind(std::uint16_t seconds);

// Disc-time arithmetic.
constexpr FrameCount RedBookToFrames(RedBookAddress a) {
  return ((a >> 16) & 0xFFu) * 4500u + ((a >> 8) & 0xFFu) * 75u + (a & 0xFFu);
}
constexpr RedBookAddress FramesToRedBook(FrameCount frames) {
  const FrameCount minute = frames / 4500u;
  const FrameCount rest = frames % 4500u;
  return (minute << 16) + ((rest / 75u) << 8) + rest % 75u;
}
constexpr std::uint8_t BcdToBinary(std::uint8_t value) {
  return static_cast<std::uint8_t>((value >> 4) * 10 + (value & 15));
}

}  // namespace cdlib
