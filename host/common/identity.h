#pragma once
// The player's name where the desktop shows it: the window's and the terminal's title,
// the session bus's Identity; its version and contact.
#include <string_view>

namespace host {

inline constexpr std::string_view kPlayerName = "CD Tunevox";

// The program's version, and where its developers are reached (the web services it asks
// are told both).
inline constexpr std::string_view kPlayerVersion = "1.0.0";
inline constexpr std::string_view kPlayerContact = "https://github.com/cdaudio/cdaudio";

}  // namespace host
