#pragma once
// Pictures as PNG files: screenshots written, and read back in the tests.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/present/snapshot.h"

namespace host {

// Writes the picture as an RGB PNG in the standard palette's colours. On failure returns
// false and says why in `error`.
bool WritePng(const std::string& path, const Picture& picture, std::string& error);

// Decodes a PNG held in memory to 32-bit ARGB pixels, row by row. False when it is not
// one.
bool DecodePng(std::span<const std::uint8_t> png, int& width, int& height, std::vector<std::uint32_t>& argb);

}  // namespace host
