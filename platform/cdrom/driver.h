#pragma once
// A CD-ROM device driver as MSCDEX calls it: the request record's bytes in, the status
// word (and for IOCTL INPUT the control block) written back. Transfer addresses inside
// the request are resolved through the machine's memory map, never followed blindly.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/memory/memory.h"

namespace platform {

// Offsets and values of the device request as drivers see it.
namespace request {
inline constexpr std::size_t kLength = 0;
inline constexpr std::size_t kSubunit = 1;
inline constexpr std::size_t kCommand = 2;
inline constexpr std::size_t kStatus = 3;
inline constexpr std::size_t kHeaderSize = 13;
// PLAY AUDIO
inline constexpr std::size_t kAddressingMode = 13;
inline constexpr std::size_t kPlayStart = 14;
inline constexpr std::size_t kPlayCount = 18;
inline constexpr std::size_t kPlaySize = 22;
// IOCTL INPUT / OUTPUT
inline constexpr std::size_t kMediaDescriptor = 13;
inline constexpr std::size_t kTransferOffset = 14;
inline constexpr std::size_t kTransferSegment = 16;
inline constexpr std::size_t kTransferCount = 18;
inline constexpr std::size_t kIoctlStartSector = 20;
inline constexpr std::size_t kVolumeId = 22;
inline constexpr std::size_t kIoctlSize = 26;

inline constexpr std::uint8_t kIoctlInput = 0x03;
inline constexpr std::uint8_t kIoctlOutput = 0x0C;
inline constexpr std::uint8_t kPlayAudio = 0x84;
inline constexpr std::uint8_t kStopAudio = 0x85;
inline constexpr std::uint8_t kResumeAudio = 0x88;
}  // namespace request

// The status word's bits.
namespace status {
inline constexpr std::uint16_t kError = 0x8000;  // bit 15: the low byte is an error code
inline constexpr std::uint16_t kBusy = 0x0200;   // bit 9: audio is playing
inline constexpr std::uint16_t kDone = 0x0100;   // bit 8: the driver has finished
constexpr bool IsError(std::uint16_t s) { return (s & kError) != 0; }
constexpr bool IsBusy(std::uint16_t s) { return (s & kBusy) != 0; }
constexpr bool IsDone(std::uint16_t s) { return (s & kDone) != 0; }
constexpr std::uint8_t ErrorCode(std::uint16_t s) { return static_cast<std::uint8_t>(s & 0xFFu); }
}  // namespace status

// Device error codes.
namespace deverr {
inline constexpr std::uint8_t kUnknownUnit = 0x01;
inline constexpr std::uint8_t kNotReady = 0x02;
inline constexpr std::uint8_t kUnknownCommand = 0x03;
inline constexpr std::uint8_t kBadLength = 0x05;
inline constexpr std::uint8_t kSectorNotFound = 0x08;
inline constexpr std::uint8_t kGeneralFailure = 0x0C;
}  // namespace deverr

class CdromDriver {
 public:
  virtual ~CdromDriver() = default;
  // Carries out one request. `request` holds at least the 13-byte header and as many
  // bytes as its `length` field names (fewer when `length` is shorter than a header).
  virtual void Strategy(std::span<std::uint8_t> request, Memory& memory) = 0;
};

}  // namespace platform
