#pragma once
// Disc time and the number forms drives speak: frames (75 a second, 4500 a minute, the
// program area from 00:02:00), Red Book addresses as the control blocks carry them, and
// packed BCD as the Q-channel reports track numbers.
#include <cstdint>

namespace platform {

inline constexpr std::uint32_t kFramesPerSecond = 75;
inline constexpr std::uint32_t kFramesPerMinute = 4500;
inline constexpr std::uint32_t kProgramAreaStart = 150;

// Red Book address as a 32-bit field: frame in the low byte, then second, minute, 0.
constexpr std::uint32_t FramesToMsf(std::uint32_t frames) {
  const std::uint32_t minute = frames / kFramesPerMinute;
  const std::uint32_t rest = frames % kFramesPerMinute;
  return (minute << 16) | ((rest / kFramesPerSecond) << 8) | (rest % kFramesPerSecond);
}
constexpr std::uint32_t MsfToFrames(std::uint32_t msf) {
  return ((msf >> 16) & 0xFFu) * kFramesPerMinute + ((msf >> 8) & 0xFFu) * kFramesPerSecond + (msf & 0xFFu);
}

// Packed BCD of 0 to 99, and back.
constexpr std::uint8_t ToBcd(unsigned value) { return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10)); }
constexpr unsigned FromBcd(std::uint8_t bcd) { return (bcd >> 4) * 10u + (bcd & 0x0Fu); }

static_assert(MsfToFrames(FramesToMsf(4500 * 79 + 75 * 59 + 74)) == 4500 * 79 + 75 * 59 + 74);
static_assert(FramesToMsf(150) == 0x000200 && ToBcd(42) == 0x42 && FromBcd(0x99) == 99);

}  // namespace platform
