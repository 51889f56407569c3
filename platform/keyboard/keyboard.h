#pragma once
// The BIOS-style key buffer: 15 keys, each a character or, for keys without one,
// character 0 and the key's scan code. A key typed into a full buffer is dropped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

struct BiosKey {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;
  friend constexpr bool operator==(BiosKey, BiosKey) = default;
};

// Scan codes of the PC keyboard's keys (set 1, as the BIOS gives them).
namespace scan {
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF2 = 0x3C;
inline constexpr std::uint8_t kF3 = 0x3D;
inline constexpr std::uint8_t kF4 = 0x3E;
inline constexpr std::uint8_t kF5 = 0x3F;
inline constexpr std::uint8_t kF6 = 0x40;
inline constexpr std::uint8_t kF7 = 0x41;
inline constexpr std::uint8_t kF8 = 0x42;
inline constexpr std::uint8_t kF9 = 0x43;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;

// A letter key's scan code, the letter in either case; 0 for any other character. The
// letters lie in three rows of the keyboard, each numbered from its left.
constexpr std::uint8_t Letter(char c) {
  constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  constexpr std::uint8_t kRowStart[] = {0x10, 0x1E, 0x2C};
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; kRows[row][i] != '\0'; ++i) {
      if (kRows[row][i] == upper) return static_cast<std::uint8_t>(kRowStart[row] + i);
    }
  }
  return 0;
}
}  // namespace scan

class KeyboardBuffer {
 public:
  static constexpr std::size_t kCapacity = 15;

  // False when the buffer was full and the key was dropped.
  bool Push(BiosKey key);
  std::optional<BiosKey> Pop();
  // Looks without taking: for views that must not change what they show.
  std::optional<BiosKey> Peek() const;
  std::size_t size() const { return count_; }
  void Clear() { head_ = count_ = 0; }

 private:
  std::array<BiosKey, kCapacity> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace platform
