#pragma once
// What a disc is to the drive: its table of contents. Frames count from 00:00:00, so the
// program area starts at frame 150 (00:02:00).
#include <array>
#include <cstdint>
#include <span>

namespace platform {

inline constexpr std::uint32_t kFramesPerSecond = 75;
inline constexpr std::uint32_t kFramesPerMinute = 4500;
inline constexpr std::uint32_t kProgramAreaStart = 150;

struct TrackEntry {
  std::uint32_t start = 0;  // first frame (absolute)
  bool data = false;        // a data track: refuses PLAY AUDIO
};

struct DiscToc {
  std::uint8_t firstTrack = 1;
  std::uint8_t lastTrack = 0;
  std::array<TrackEntry, 99> tracks{};  // index = track number - 1
  std::uint32_t leadOut = kProgramAreaStart;

  const TrackEntry* Track(int number) const {
    return number >= firstTrack && number <= lastTrack && number >= 1 && number <= 99
               ? &tracks[static_cast<std::size_t>(number - 1)]
               : nullptr;
  }
  // The number of the track that holds `frame`: the last one starting at or before it;
  // the first track for frames before it.
  int TrackAt(std::uint32_t frame) const;
};

// Builds a table of contents from track lengths in frames, the first track starting at
// 00:02:00 and each following the one before without a gap.
struct TrackSpec {
  std::uint32_t frames;
  bool data = false;
};
DiscToc MakeToc(std::span<const TrackSpec> tracks);

class DiscSource {
 public:
  virtual ~DiscSource() = default;
  virtual const DiscToc& Toc() const = 0;
};

// A disc that is only a table of contents; tests and the demo disc build on it.
class TocDisc : public DiscSource {
 public:
  explicit TocDisc(const DiscToc& toc) : toc_(toc) {}
  const DiscToc& Toc() const override { return toc_; }

 private:
  DiscToc toc_;
};

// The built-in demo disc: twelve audio tracks of album-like lengths, 48 minutes in all.
DiscToc DemoDiscToc();

}  // namespace platform
