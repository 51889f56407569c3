/*
 * Lays files out as consecutive tracks, finds which stretch of a laid-out disc a frame comes from,
 * and holds the extension lists that mark files as audio or as clutter. TrackLayout takes file
 * lengths through Place in disc order, then is consumed once by Finish.
 */
#include "host/disc/layout/disc_layout.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace host {

const Segment* SegmentAt(const std::vector<Segment>& segments, std::uint32_t frame) {
  // Segments must be sorted by start and not overlap, so the one before the first starting after
  // `frame` is the only candidate: with {150, 100 frames} and {250, 50}, frame 260 lands in the
  // second, frame 300 gives null.
  const auto it = std::upper_bound(segments.begin(), segments.end(), frame,
                                   [](std::uint32_t f, const Segment& s) { return f < s.start; });
  if (it == segments.begin()) return nullptr;
  const Segment& s = *(it - 1);
  return frame < s.start + s.frames ? &s : nullptr;
}

TrackLayout::Placed TrackLayout::Place(std::uint32_t frames) {
  if (full()) return Placed::Full;
  Placed placed = Placed::Whole;
  // Only the first file may be cut; a later file that overflows closes the layout, so nothing
  // after it is placed.
  if (frames > kDiscEnd - at_) {
    if (!layout_.segments.empty()) {
      full_ = true;
      return Placed::Full;
    }
    frames = kDiscEnd - at_;  // one file longer than a disc: what fits of it
    placed = Placed::Cut;
  }
  const std::size_t n = layout_.segments.size();
  // full() stops placement at kMostTracks, keeping `n` inside the track table; each pregap equals
  // its start, so there are no gaps.
  platform::TrackEntry& track = layout_.toc.tracks[n];
  track.start = track.pregap = at_;
  layout_.segments.push_back(Segment{at_, frames, static_cast<int>(n), 0});
  at_ += frames;
  return placed;
}

FilesLayout TrackLayout::Finish() && {
  layout_.toc.firstTrack = 1;
  layout_.toc.lastTrack = static_cast<std::uint8_t>(layout_.segments.size());
  layout_.toc.leadOut = at_;
  return std::move(layout_);
}

namespace {

// The audio files people keep, by their extensions (FFmpeg tells a format by its
// content; these say a file is meant as audio). The desktop entry's types follow them.
constexpr std::array<std::string_view, 25> kAudio = {"wav",  "wave", "flac", "mp3", "ogg", "oga", "opus", "aif", "aiff",
                                                     "aifc", "au",   "snd",  "w64", "caf", "wv",  "mp2",  "m4a", "aac",
                                                     "wma",  "ape",  "mka",  "mpc", "tta", "spx", "ac3"};
constexpr std::array<std::string_view, 28> kSkipped = {
    "jpg", "jpeg", "png", "gif", "bmp",     "webp", "tif", "tiff", "ico", "log", "txt", "nfo", "md",  "pdf",
    "m3u", "m3u8", "pls", "cue", "accurip", "sfv",  "md5", "ffp",  "st5", "db",  "ini", "url", "xml", "json"};

}  // namespace

// Exact, case-sensitive match: "FLAC" is not found, so the extension must be lowered first.
bool IsAudioExtension(const std::string& ext) { return std::find(kAudio.begin(), kAudio.end(), ext) != kAudio.end(); }

std::span<const std::string_view> AudioExtensions() { return kAudio; }

bool SkippedExtension(const std::string& ext) {
  return std::find(kSkipped.begin(), kSkipped.end(), ext) != kSkipped.end();
}

}  // namespace host
