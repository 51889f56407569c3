#pragma once
// A disc's identity as the world's databases know it, from the table of contents the
// drive reports: its MusicBrainz disc ID and its CDDB (freedb, gnudb) ID, by libdiscid;
// and the table they are computed from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cdrom/disc.h"

namespace host {

struct DiscIds {
  std::string musicBrainz;  // 28 characters
  std::string cddb;         // 8 hexadecimal digits
  // The table they were computed from, as both services are asked by it: the first
  // track's number, then the lead-out's frame and each track's (two seconds in).
  int firstTrack = 1;
  std::vector<std::uint32_t> offsets;  // lead-out first
  int lastTrack() const { return firstTrack + static_cast<int>(offsets.size()) - 2; }
};

// The table both services are asked by, without the IDs: the same tracks, the same
// lead-out as DiscIdsOf takes (plain: the page computes the IDs itself).
std::optional<DiscIds> DiscTableOf(const platform::DiscToc& toc);

// MusicBrainz's `toc` parameter: the first track's number, the last's, the lead-out's
// frame and each track's, joined by `separator`.
std::string MusicBrainzToc(const DiscIds& ids, char separator);

// Nothing for a table with no audio track. An enhanced CD's trailing data track is left
// out, its lead-out moved back before the data session (11 400 frames), as MusicBrainz
// counts such a disc.
std::optional<DiscIds> DiscIdsOf(const platform::DiscToc& toc);

}  // namespace host
