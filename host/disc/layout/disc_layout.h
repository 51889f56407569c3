#pragma once
// Where a disc of files takes its frames from, and how files become tracks as on a
// pressed disc. Plain data and arithmetic: the page in a browser lays its discs out with
// the same code.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdrom/disc.h"
#include "platform/cdrom/redbook.h"

namespace host {

// Where a stretch of the disc's frames comes from: a file, or the silence of a gap.
struct Segment {
  std::uint32_t start;  // absolute frame
  std::uint32_t frames;
  int file;              // index into the files, -1 for silence
  std::uint32_t offset;  // first frame within the file
  friend bool operator==(const Segment&, const Segment&) = default;
};

// A disc laid out: its table of contents and where each stretch of its frames comes
// from, in the order of the disc.
struct FilesLayout {
  platform::DiscToc toc;
  std::vector<Segment> segments;
};

// The stretch an absolute frame lies in; null before the first and past the last.
const Segment* SegmentAt(const std::vector<Segment>& segments, std::uint32_t frame);

// The last frame a disc can hold is 79:59:74; a disc holds at most 99 tracks.
inline constexpr std::uint32_t kDiscEnd = 80 * platform::kFramesPerMinute;
inline constexpr std::size_t kMostTracks = 99;

// Files as tracks, one after another: track 1 at 00:02:00, each as long as its file
// rounded up to whole frames, no gaps. Once a track does not fit, none after it goes on;
// a first file longer than a disc is cut to what fits.
class TrackLayout {
 public:
  enum class Placed { Whole, Cut, Full };
  // The next file, `frames` long: placed whole, cut, or not at all.
  Placed Place(std::uint32_t frames);
  // Whether another file may still be placed.
  bool full() const { return full_ || layout_.segments.size() == kMostTracks; }
  std::size_t tracks() const { return layout_.segments.size(); }
  // The disc, its table closed with the lead-out after the last track.
  FilesLayout Finish() &&;

 private:
  FilesLayout layout_;
  std::uint32_t at_ = platform::kProgramAreaStart;
  bool full_ = false;
};

// The frames `samples` take, rounded up to whole frames.
constexpr std::uint64_t FramesOf(std::uint64_t samples) {
  return samples / platform::kSamplesPerFrame + (samples % platform::kSamplesPerFrame != 0 ? 1 : 0);
}

// Whether a file's extension (lower case, no dot) names audio.
bool IsAudioExtension(const std::string& ext);
// Every such extension.
std::span<const std::string_view> AudioExtensions();
// Names a folder holds beside its music: pictures, logs, playlists, checksums.
bool SkippedExtension(const std::string& ext);

}  // namespace host
