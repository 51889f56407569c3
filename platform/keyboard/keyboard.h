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

// Scan codes of the keys that give no character.
namespace scan {
inline constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 are 3Bh..44h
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
