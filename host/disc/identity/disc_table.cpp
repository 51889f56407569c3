#include "host/disc/identity/disc_ids.h"

#include "host/common/decimal.h"

namespace host {
namespace {

// Between an enhanced CD's audio session and its data track: the lead-out, lead-in and
// pregap of the second session.
constexpr std::uint32_t kSessionGap = 11400;

}  // namespace

std::optional<DiscIds> DiscTableOf(const platform::DiscToc& toc) {
  int last = toc.lastTrack;
  std::uint32_t leadOut = toc.leadOut;
  if (last > toc.firstTrack && toc.Track(last) != nullptr && toc.Track(last)->data &&
      toc.Track(last)->start > kSessionGap) {
    leadOut = toc.Track(last)->start - kSessionGap;
    --last;
  }
  if (toc.firstTrack < 1 || last < toc.firstTrack || last > 99) return std::nullopt;
  DiscIds table;
  table.firstTrack = toc.firstTrack;
  table.offsets.push_back(leadOut);
  for (int t = toc.firstTrack; t <= last; ++t) table.offsets.push_back(toc.Track(t)->start);
  return table;
}

std::string MusicBrainzToc(const DiscIds& ids, char separator) {
  // Decimal, not std::to_string: the page's program would take in all of printf.
  std::string toc = Decimal(ids.firstTrack) + separator + Decimal(ids.lastTrack());
  for (const std::uint32_t offset : ids.offsets) toc += separator + Decimal(offset);
  return toc;
}

}  // namespace host
