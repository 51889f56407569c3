#pragma once
// What a disc is to the drive: its table of contents. Frames count from 00:00:00, so the
// program area starts at frame 150 (00:02:00).
#include <array>
#include <cstdint>
#include <span>

#include "platform/cdrom/redbook.h"

namespace platform {

struct TrackEntry {
  std::uint32_t start = 0;   // first frame of index 1 (absolute): where the track begins
  std::uint32_t pregap = 0;  // first frame of index 0; equal to `start` without a pregap
  bool data = false;         // a data track: refuses PLAY AUDIO, never heard
  friend bool operator==(const TrackEntry&, const TrackEntry&) = default;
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
  // The number of the track that holds `frame`, its pregap included: the last one whose
  // pregap starts at or before it; the first track for frames before it.
  int TrackAt(std::uint32_t frame) const;
  // Whether PLAY AUDIO may start at `frame`: inside the program area, on an audio track.
  bool AudioPlayable(std::uint32_t frame) const;
};

// Builds a table of contents from track lengths in frames, the first track starting at
// 00:02:00 and each following the one before without a gap.
struct TrackSpec {
  std::uint32_t frames;
  bool data = false;
};
DiscToc MakeToc(std::span<const TrackSpec> tracks);

// One audio sector: 588 stereo samples of 16-bit little-endian PCM at 44 100 Hz.
inline constexpr std::size_t kSectorBytes = 2352;
inline constexpr std::uint32_t kSamplesPerFrame = 588;
inline constexpr std::uint32_t kSampleRate = 44100;
using Sector = std::array<std::uint8_t, kSectorBytes>;

// A disc: its table of contents and its audio. The table never changes; audio may be
// read from one thread other than the program's (the sound output's).
class DiscSource {
 public:
  virtual ~DiscSource() = default;
  virtual const DiscToc& Toc() const = 0;
  // The audio of the frame at an absolute address; false (and silence) when it cannot
  // be read.
  virtual bool ReadAudio(std::uint32_t frame, Sector& out) const = 0;
};

// A disc that is only a table of contents, silent throughout.
class TocDisc : public DiscSource {
 public:
  explicit TocDisc(const DiscToc& toc) : toc_(toc) {}
  const DiscToc& Toc() const override { return toc_; }
  bool ReadAudio(std::uint32_t, Sector& out) const override {
    out.fill(0);
    return true;
  }

 private:
  DiscToc toc_;
};

// The built-in demo disc's table: twelve audio tracks of album-like lengths, 48 minutes.
DiscToc DemoDiscToc();

// The built-in demo disc: a different short piece of synthesized music on every track,
// made on the fly.
class DemoDisc final : public DiscSource {
 public:
  DemoDisc() : toc_(DemoDiscToc()) {}
  const DiscToc& Toc() const override { return toc_; }
  bool ReadAudio(std::uint32_t frame, Sector& out) const override;

 private:
  DiscToc toc_;
};

}  // namespace platform
