/*
 * Finds tracks in a table of contents and builds tables. TrackAt and AudioPlayable say which track
 * holds a frame and whether play may start there. MakeToc lays tracks end to end from the program
 * area start, and DemoDiscToc feeds it twelve lengths.
 */
#include "platform/cdrom/disc.h"

namespace platform {

int DiscToc::TrackAt(std::uint32_t frame) const {
  int found = firstTrack;
  // The scan never stops early; it keeps the last track whose pregap is at or before the frame.
  for (int n = firstTrack; n <= lastTrack && n <= 99; ++n) {
    if (tracks[static_cast<std::size_t>(n - 1)].pregap <= frame) found = n;
  }
  return found;
}

bool DiscToc::AudioPlayable(std::uint32_t frame) const {
  const TrackEntry* first = Track(firstTrack);
  // Frames before the first track's start, or at or past the lead-out, are refused.
  if (first == nullptr || frame < first->start || frame >= leadOut) return false;
  const TrackEntry* track = Track(TrackAt(frame));
  return track != nullptr && !track->data;
}

DiscToc MakeToc(std::span<const TrackSpec> tracks) {
  DiscToc toc;
  std::uint32_t at = kProgramAreaStart;
  std::uint8_t n = 0;
  for (const TrackSpec& t : tracks) {
    // Tracks past the 99th are ignored.
    if (n == 99) break;
    // pregap equals start, so no track has a pregap.
    toc.tracks[n] = TrackEntry{at, at, t.data};
    at += t.frames;
    ++n;
  }
  toc.firstTrack = 1;
  toc.lastTrack = n;
  toc.leadOut = at;
  return toc;
}

DiscToc DemoDiscToc() {
  constexpr std::array<std::uint32_t, 12> kSeconds = {215, 247, 189, 302, 231, 198, 264, 176, 289, 221, 243, 330};
  std::array<TrackSpec, 12> specs{};
  // Each length in seconds times kFramesPerSecond gives frames.
  for (std::size_t i = 0; i < specs.size(); ++i) specs[i] = TrackSpec{kSeconds[i] * kFramesPerSecond};
  return MakeToc(specs);
}

}  // namespace platform
