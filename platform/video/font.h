#pragma once
// The adapter's built-in character fonts, code page 437: 8 x 16 for mode 12 and the
// text mode, 8 x 8 for mode 7. One byte per glyph row, the leftmost pixel in bit 7.
#include <array>
#include <cstdint>
#include <span>

namespace platform {

extern const std::array<std::uint8_t, 256 * 16> kFont8x16;
extern const std::array<std::uint8_t, 256 * 8> kFont8x8;

inline std::span<const std::uint8_t> Glyph(std::uint8_t code, int height) {
  return height == 8 ? std::span<const std::uint8_t>(kFont8x8).subspan(code * 8u, 8)
                     : std::span<const std::uint8_t>(kFont8x16).subspan(code * 16u, 16);
}

}  // namespace platform
