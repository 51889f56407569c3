/*
 * Computes a disc's MusicBrainz and CDDB IDs by passing DiscTableOf's table to libdiscid; a table
 * DiscTableOf refuses, or one libdiscid rejects, gives nothing.
 */
#include "host/disc/identity/disc_ids.h"

#include <discid/discid.h>

#include <array>
#include <memory>

namespace host {

std::optional<DiscIds> DiscIdsOf(const platform::DiscToc& toc) {
  std::optional<DiscIds> ids = DiscTableOf(toc);
  if (!ids) return std::nullopt;
  // libdiscid's offsets: the lead-out's, then each track's, by its number.
  std::array<int, 100> offsets{};
  offsets[0] = static_cast<int>(ids->offsets[0]);
  for (int t = ids->firstTrack; t <= ids->lastTrack(); ++t)
    offsets[static_cast<std::size_t>(t)] =
        static_cast<int>(ids->offsets[static_cast<std::size_t>(t - ids->firstTrack + 1)]);
  const std::unique_ptr<DiscId, void (*)(DiscId*)> disc(discid_new(), discid_free);
  if (!disc || discid_put(disc.get(), ids->firstTrack, ids->lastTrack(), offsets.data()) == 0) return std::nullopt;
  ids->musicBrainz = discid_get_id(disc.get());
  ids->cddb = discid_get_freedb_id(disc.get());
  return ids;
}

}  // namespace host
