#pragma once
// How a CD-ROM driver answers IOCTL requests, the same for every drive: the control block
// found through the transfer address, and the answers that come from the table of
// contents or the drive's state, written at their offsets. Each returns a status word's
// error part (0, or the error bit and code).
#include <cstdint>
#include <optional>
#include <span>

#include "platform/cdrom/disc.h"
#include "platform/cdrom/driver.h"
#include "platform/memory/memory.h"

namespace platform {

constexpr std::uint16_t DeviceError(std::uint8_t code) { return static_cast<std::uint16_t>(status::kError | code); }

// The same length check for every driver: 0 when the request's `length` is the one its
// command needs (or the command is unknown, which the driver answers itself), else the
// error for a bad request structure length (05h).
std::uint16_t CheckLength(std::span<const std::uint8_t> request);

// The control block an IOCTL request names, when its address and count resolve to one.
std::optional<std::span<std::uint8_t>> TransferBlock(std::span<const std::uint8_t> request, Memory& memory);

// Where a PLAY AUDIO request starts, as an absolute frame, from its addressing mode (0 HSG,
// 1 Red Book); nothing for another mode or an address beyond 32 bits.
std::optional<std::uint32_t> PlayStartFrame(std::span<const std::uint8_t> request);

// IOCTL INPUT 06h: the device parameters of a drive with Red Book and HSG addressing and
// cooked and raw reading.
std::uint16_t AnswerDeviceStatus(std::span<std::uint8_t> block, bool trayOpen, bool locked, bool noDisc);
// 09h: 1 unchanged, 0 don't know, FFh changed.
std::uint16_t AnswerMediaChanged(std::span<std::uint8_t> block, std::uint8_t answer);
// 0Ah and 0Bh from the table of contents.
std::uint16_t AnswerDiscInfo(std::span<std::uint8_t> block, const DiscToc& toc);
std::uint16_t AnswerTrackInfo(std::span<std::uint8_t> block, const DiscToc& toc);
// 0Ch: the Q-channel as MSCDEX reports it (track number in BCD, times binary).
struct QPosition {
  std::uint8_t controlAdr;
  std::uint8_t trackBcd;
  std::uint8_t index;
  std::uint32_t relative;  // frames
  std::uint32_t absolute;  // frames from 00:00:00
};
std::uint16_t AnswerQChannel(std::span<std::uint8_t> block, const QPosition& q);
// 0Fh: paused, and the range of the play held (both 0 when none is).
std::uint16_t AnswerAudioStatus(std::span<std::uint8_t> block, bool paused, bool held, std::uint32_t start,
                                std::uint32_t end);

inline constexpr std::uint8_t kAudioControlAdr = 0x01;  // CONTROL 0 (audio), ADR 1 (position)
inline constexpr std::uint8_t kDataControlAdr = 0x41;   // CONTROL bit 6: data track
inline constexpr std::uint8_t kLeadOutTrack = 0xAA;     // what drives report in the lead-out

}  // namespace platform
