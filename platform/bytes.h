#pragma once
// Little-endian field access on byte records. Every record that crosses the MSCDEX
// boundary is a byte array; fields are read and written only through these.
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

constexpr std::uint8_t Get8(std::span<const std::uint8_t> b, std::size_t at) { return b[at]; }

constexpr std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

constexpr std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

constexpr void Put8(std::span<std::uint8_t> b, std::size_t at, std::uint8_t v) { b[at] = v; }

constexpr void Put16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFFu);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void Put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
}

}  // namespace platform
