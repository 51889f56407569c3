/*
 * Builds the text listing of a disc's table of contents. It prints album, performer and catalog
 * headers when present, then a column heading, then one line per track from the table's start
 * frames. Each track line may be followed by a line of its ISRC and pre-emphasis codes. The
 * listing ends with the lead-out and the disc's total length. Times are printed as
 * minutes:seconds:frames.
 */
#include "host/common/toc_listing.h"

#include "host/common/decimal.h"

namespace host {
namespace {

// Two digits at least, as the listing's columns are ("07", "99", "100").
std::string TwoDigits(unsigned n) {
  const std::string digits = Decimal(n);
  // Zeros are added only when the number is shorter than two digits: 7 gives "07", and 100 stays
  // "100".
  return digits.size() >= 2 ? digits : std::string(2 - digits.size(), '0').append(digits);
}

std::string Msf(std::uint32_t frames) {
  const std::uint32_t m = platform::FramesToMsf(frames);
  // FramesToMsf packs minutes, seconds and frames one per byte, in bits 16–23, 8–15 and 0–7, and
  // each part is printed as in "03:25:12".
  return TwoDigits((m >> 16) & 0xFFu) + ":" + TwoDigits((m >> 8) & 0xFFu) + ":" + TwoDigits(m & 0xFFu);
}

// `text` padded with blanks to `width`: on the left, or on the right.
std::string PadLeft(std::string text, std::size_t width) {
  // Text already at or past `width` is returned whole, so a wide value pushes later columns right
  // instead of being cut.
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}
std::string PadRight(std::string text, std::size_t width) {
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

}  // namespace

std::string TocListing(const platform::DiscToc& toc, const DiscTitles& titles) {
  std::string out;
  if (!titles.album.empty()) out += "Album: " + titles.album + "\n";
  if (!titles.performer.empty()) out += "Performer: " + titles.performer + "\n";
  if (!titles.catalog.empty()) out += "Catalog: " + titles.catalog + "\n";
  out += "Track  Type   Start     Length    Title / Performer\n";
  for (int n = toc.firstTrack; n <= toc.lastTrack; ++n) {
    const platform::TrackEntry& t = *toc.Track(n);
    // A track runs to the next track's start, or to the lead-out for the last track: a start of
    // 150 with the next start at 16000 gives 15850 frames.
    const std::uint32_t end = n < toc.lastTrack ? toc.Track(n + 1)->start : toc.leadOut;
    out += PadLeft(Decimal(n), 5) + "  " + PadRight(t.data ? "data" : "audio", 5) + "  " + Msf(t.start) + "  " +
           Msf(end - t.start);
    if (const TrackTitle* title = titles.Track(n); title != nullptr && !title->title.empty()) {
      out += "  " + title->title;
      if (!title->performer.empty()) out += " / " + title->performer;
    }
    out += "\n";
    // Under the track, what it says of itself.
    if (const TrackCodes* codes = titles.Codes(n); codes != nullptr && (!codes->isrc.empty() || codes->preEmphasis)) {
      // Seven blanks match the 5-wide number column plus its two blanks, so the codes sit under
      // the Type column.
      out += "       ";
      if (!codes->isrc.empty()) out += "ISRC " + codes->isrc;
      if (!codes->isrc.empty() && codes->preEmphasis) out += ", ";
      if (codes->preEmphasis) out += "pre-emphasis";
      out += "\n";
    }
  }
  // With no tracks, the length counts from the lead-out itself, which gives 00:00:00 without
  // reading a track entry.
  const std::uint32_t first = toc.lastTrack >= toc.firstTrack ? toc.Track(toc.firstTrack)->start : toc.leadOut;
  out += "Lead-out      " + Msf(toc.leadOut) + "\n";
  out += "Length: " + Msf(toc.leadOut - first) + ", " + Decimal(toc.lastTrack - toc.firstTrack + 1) +
         (toc.lastTrack == toc.firstTrack ? " track\n" : " tracks\n");
  return out;
}

}  // namespace host
