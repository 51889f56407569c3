#pragma once
// The player's name where the desktop shows it: the window's and the terminal's title,
// the session bus's Identity.
#include <string_view>

namespace host {

inline constexpr std::string_view kPlayerName = "CD Tunevox";

}  // namespace host
