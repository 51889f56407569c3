/*
 * Maps a DOM KeyboardEvent key name to the key the BIOS buffer holds. Single printable characters
 * map to themselves, named keys come from a fixed table, and any other name yields nothing.
 */
#include "host/web/keys.h"

#include <array>

namespace host {
namespace {

// One table entry: a DOM key name and the BIOS key it gives, either a character with scan code 0
// or a scan code with character 0.
struct DomKey {
  std::string_view name;
  platform::BiosKey key;
};

// Names as the UI Events KeyboardEvent key values give them.
constexpr std::array<DomKey, 26> kDomKeys = {{
    {"Enter", {13, 0}},
    {"Escape", {27, 0}},
    {"Backspace", {8, 0}},
    {"Tab", {9, 0}},
    {"F1", {0, platform::scan::kF1}},
    {"F2", {0, platform::scan::kF2}},
    {"F3", {0, platform::scan::kF3}},
    {"F4", {0, platform::scan::kF4}},
    {"F5", {0, platform::scan::kF5}},
    {"F6", {0, platform::scan::kF6}},
    {"F7", {0, platform::scan::kF7}},
    {"F8", {0, platform::scan::kF8}},
    {"F9", {0, platform::scan::kF9}},
    {"F10", {0, platform::scan::kF10}},
    {"F11", {0, platform::scan::kF11}},
    {"F12", {0, platform::scan::kF12}},
    {"Home", {0, platform::scan::kHome}},
    {"ArrowUp", {0, platform::scan::kUp}},
    {"PageUp", {0, platform::scan::kPgUp}},
    {"ArrowLeft", {0, platform::scan::kLeft}},
    {"ArrowRight", {0, platform::scan::kRight}},
    {"End", {0, platform::scan::kEnd}},
    {"ArrowDown", {0, platform::scan::kDown}},
    {"PageDown", {0, platform::scan::kPgDn}},
    {"Insert", {0, platform::scan::kIns}},
    {"Delete", {0, platform::scan::kDel}},
}};

}  // namespace

std::optional<platform::BiosKey> BiosKeyForDomKey(std::string_view key) {
  // Only a one-byte name is taken as a character; a non-ASCII character is longer than one byte in
  // UTF-8, matches no table name and gives nothing.
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key[0]);
    // Bytes 32 to 126 are printable ASCII: a space gives {32, 0} and "a" gives {97, 0}, while
    // control bytes give nothing.
    if (c >= 32 && c < 127) return platform::BiosKey{c, 0};
    return std::nullopt;
  }
  // An exact, case-sensitive match over the 26 names, so "enter" finds nothing.
  for (const DomKey& k : kDomKeys) {
    if (k.name == key) return k.key;
  }
  return std::nullopt;
}

}  // namespace host
