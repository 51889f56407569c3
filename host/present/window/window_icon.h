#pragma once
// The player's icon (its own box, as the screen saver first draws it) as PNG bytes.
#include <cstdint>
#include <span>

namespace host {

std::span<const std::uint8_t> WindowIconPng();

}  // namespace host
