#include "host/common/toc_listing.h"

#include <cstdio>

namespace host {
namespace {

std::string Msf(std::uint32_t frames) {
  const std::uint32_t m = platform::FramesToMsf(frames);
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned{(m >> 16) & 0xFFu}, unsigned{(m >> 8) & 0xFFu},
                unsigned{m & 0xFFu});
  return text;
}

}  // namespace

std::string TocListing(const platform::DiscToc& toc, const DiscTitles& titles) {
  std::string out;
  if (!titles.album.empty()) out += "Album: " + titles.album + "\n";
  if (!titles.performer.empty()) out += "Performer: " + titles.performer + "\n";
  out += "Track  Type   Start     Length    Title / Performer\n";
  for (int n = toc.firstTrack; n <= toc.lastTrack; ++n) {
    const platform::TrackEntry& t = *toc.Track(n);
    const std::uint32_t end = n < toc.lastTrack ? toc.Track(n + 1)->start : toc.leadOut;
    char line[64];
    std::snprintf(line, sizeof line, "%5d  %-5s  %s  %s", n, t.data ? "data" : "audio", Msf(t.start).c_str(),
                  Msf(end - t.start).c_str());
    out += line;
    if (const TrackTitle* title = titles.Track(n); title != nullptr && !title->title.empty()) {
      out += "  " + title->title;
      if (!title->performer.empty()) out += " / " + title->performer;
    }
    out += "\n";
  }
  const std::uint32_t first = toc.lastTrack >= toc.firstTrack ? toc.Track(toc.firstTrack)->start : toc.leadOut;
  out += "Lead-out      " + Msf(toc.leadOut) + "\n";
  out += "Length: " + Msf(toc.leadOut - first) + ", " + std::to_string(toc.lastTrack - toc.firstTrack + 1) +
         (toc.lastTrack == toc.firstTrack ? " track\n" : " tracks\n");
  return out;
}

}  // namespace host
