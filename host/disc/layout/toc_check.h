#pragma once
// A table of contents checked whole before it reaches the drive, whatever file or image
// it was made from: a lying header must never give the program a lead-out before its
// first track or a track past the end of what a disc can address.
#include <string>

#include "platform/cdrom/disc.h"

namespace host {

// The last frame a table of contents can name: 99:59:74, the most a Red Book address holds.
inline constexpr std::uint32_t kLastAddressableFrame = 100 * platform::kFramesPerMinute - 1;

// Throws DiscError naming `where` when `toc` is not a disc's: tracks 1 to 99 in order,
// each pregap at or before its start, from the program area on, and the lead-out after
// the last start and within the addressable frames.
void CheckToc(const std::string& where, const platform::DiscToc& toc);

}  // namespace host
