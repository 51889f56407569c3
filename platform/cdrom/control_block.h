#pragma once
// The IOCTL control blocks a CD-ROM driver reads and writes: every control code, and
// every field's offset and every block's size, named once for all drivers. The first
// byte of each block is its control code.
#include <cstddef>
#include <cstdint>

namespace platform::ioctl {

inline constexpr std::size_t kCode = 0;

// IOCTL INPUT control codes.
inline constexpr std::uint8_t kDeviceStatus = 0x06;
inline constexpr std::uint8_t kMediaChanged = 0x09;
inline constexpr std::uint8_t kDiscInfo = 0x0A;
inline constexpr std::uint8_t kTrackInfo = 0x0B;
inline constexpr std::uint8_t kQChannel = 0x0C;
inline constexpr std::uint8_t kAudioStatus = 0x0F;

// IOCTL OUTPUT control codes.
inline constexpr std::uint8_t kEject = 0x00;
inline constexpr std::uint8_t kLockDoor = 0x01;
inline constexpr std::uint8_t kCloseTray = 0x05;

// 06h: the device parameters, 32 bits.
namespace device_status {
inline constexpr std::size_t kParameters = 1;
inline constexpr std::size_t kSize = 5;
}  // namespace device_status

// 09h: 1 unchanged, 0 don't know, FFh changed.
namespace media_changed {
inline constexpr std::size_t kAnswer = 1;
inline constexpr std::size_t kSize = 2;
inline constexpr std::uint8_t kDontKnow = 0x00;
inline constexpr std::uint8_t kUnchanged = 0x01;
inline constexpr std::uint8_t kChanged = 0xFF;
}  // namespace media_changed

// 0Ah: lowest and highest track (binary), the lead-out (Red Book).
namespace disc_info {
inline constexpr std::size_t kLowestTrack = 1;
inline constexpr std::size_t kHighestTrack = 2;
inline constexpr std::size_t kLeadOut = 3;
inline constexpr std::size_t kSize = 7;
}  // namespace disc_info

// 0Bh: the track asked for; its start (Red Book) and control byte.
namespace track_info {
inline constexpr std::size_t kTrack = 1;
inline constexpr std::size_t kStart = 2;
inline constexpr std::size_t kControl = 6;
inline constexpr std::size_t kSize = 7;
inline constexpr std::uint8_t kDataTrack = 0x40;  // control bit 6
}  // namespace track_info

// 0Ch: CONTROL/ADR, track (BCD), index, time in the track, 0, time on the disc.
namespace q_channel {
inline constexpr std::size_t kControlAdr = 1;
inline constexpr std::size_t kTrack = 2;
inline constexpr std::size_t kIndex = 3;
inline constexpr std::size_t kTrackMinute = 4;
inline constexpr std::size_t kTrackSecond = 5;
inline constexpr std::size_t kTrackFrame = 6;
inline constexpr std::size_t kZero = 7;
inline constexpr std::size_t kDiscMinute = 8;
inline constexpr std::size_t kDiscSecond = 9;
inline constexpr std::size_t kDiscFrame = 10;
inline constexpr std::size_t kSize = 11;
}  // namespace q_channel

// 0Fh: the status word (bit 0 paused), resume start and end (Red Book).
namespace audio_status {
inline constexpr std::size_t kStatus = 1;
inline constexpr std::size_t kResumeStart = 3;
inline constexpr std::size_t kResumeEnd = 7;
inline constexpr std::size_t kSize = 11;
}  // namespace audio_status

// OUTPUT 01h: 1 locks the door, 0 unlocks it.
namespace lock_door {
inline constexpr std::size_t kFunction = 1;
inline constexpr std::size_t kSize = 2;
}  // namespace lock_door

}  // namespace platform::ioctl

namespace platform {

// Device parameter bits of IOCTL INPUT 06h.
namespace devparam {
inline constexpr std::uint32_t kDoorOpen = 1u << 0;
inline constexpr std::uint32_t kDoorUnlocked = 1u << 1;
inline constexpr std::uint32_t kCookedAndRaw = 1u << 2;
inline constexpr std::uint32_t kDataAndAudio = 1u << 4;
inline constexpr std::uint32_t kHsgAndRedBook = 1u << 9;
inline constexpr std::uint32_t kNoDisc = 1u << 11;
}  // namespace devparam

}  // namespace platform
