#include "host/disc/identity/disc_ids.h"

#include <discid/discid.h>

#include <array>
#include <memory>

namespace host {
namespace {

// Between an enhanced CD's audio session and its data track: the lead-out, lead-in and
// pregap of the second session.
constexpr std::uint32_t kSessionGap = 11400;

}  // namespace

std::optional<DiscIds> DiscIdsOf(const platform::DiscToc& toc) {
  int last = toc.lastTrack;
  std::uint32_t leadOut = toc.leadOut;
  if (last > toc.firstTrack && toc.Track(last) != nullptr && toc.Track(last)->data &&
      toc.Track(last)->start > kSessionGap) {
    leadOut = toc.Track(last)->start - kSessionGap;
    --last;
  }
  if (toc.firstTrack < 1 || last < toc.firstTrack || last > 99) return std::nullopt;
  // libdiscid's offsets: the lead-out's, then each track's, by its number; all counted
  // from the disc's start, the first two seconds in.
  std::array<int, 100> offsets{};
  offsets[0] = static_cast<int>(leadOut);
  for (int t = toc.firstTrack; t <= last; ++t)
    offsets[static_cast<std::size_t>(t)] = static_cast<int>(toc.Track(t)->start);
  const std::unique_ptr<DiscId, void (*)(DiscId*)> disc(discid_new(), discid_free);
  if (!disc || discid_put(disc.get(), toc.firstTrack, last, offsets.data()) == 0) return std::nullopt;
  DiscIds ids{discid_get_id(disc.get()), discid_get_freedb_id(disc.get()), toc.firstTrack, {}};
  for (int t = 0; t <= last; ++t)
    if (t == 0 || t >= toc.firstTrack)
      ids.offsets.push_back(static_cast<std::uint32_t>(offsets[static_cast<std::size_t>(t)]));
  return ids;
}

}  // namespace host
