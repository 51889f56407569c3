#pragma once
// What the drive plays, as samples. The hearing timeline: sample k of the output is heard
// at k / 44 100 seconds of the clock the drive runs on, so the frame being heard and the
// frame the Q-channel reports come from the same count.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/cdrom/disc.h"
#include "platform/cdrom/drive_state.h"
#include "platform/clock.h"

namespace platform {

constexpr std::uint64_t SampleAt(Nanoseconds t) {
  if (t.count() <= 0) return 0;
  const auto ns = static_cast<std::uint64_t>(t.count());
  return ns / 1'000'000'000u * kSampleRate + ns % 1'000'000'000u * kSampleRate / 1'000'000'000u;
}

constexpr Nanoseconds TimeOfSample(std::uint64_t k) {
  return Nanoseconds(
      static_cast<std::int64_t>(k / kSampleRate * 1'000'000'000u + k % kSampleRate * 1'000'000'000u / kSampleRate));
}

struct Heard {
  bool audible = false;
  std::uint32_t frame = 0;
  std::uint32_t sample = 0;  // within the frame, 0 to 587
};

// The frame a play state puts at output sample k: nothing unless it is playing then, and
// nothing on a data track.
Heard HeardAt(const PlayState& play, const DiscToc& toc, std::uint64_t k);

// Renders output samples [first, first + out.size() / 2) as interleaved 16-bit stereo;
// silence where nothing is heard. Keeps the last sector read, so that consecutive calls
// read each frame once. Returns how many of the samples were audible.
class Renderer {
 public:
  std::size_t Render(const DiscSource& disc, const PlayState& play, std::uint64_t first, std::span<std::int16_t> out);
  // The audible samples among [first, first + count) only, appended to `out`: what a
  // recording of the frames played holds.
  void RenderAudible(const DiscSource& disc, const PlayState& play, std::uint64_t first, std::uint64_t count,
                     std::vector<std::int16_t>& out);

 private:
  // Each output sample of [first, first + count): `heard(i, left, right)` for one a play
  // puts there, `unheard(i)` for the rest (i from 0).
  template <class Heard, class Unheard>
  void Walk(const DiscSource& disc, const PlayState& play, std::uint64_t first, std::uint64_t count, Heard heard,
            Unheard unheard);

  Sector sector_{};
  std::uint32_t sectorFrame_ = 0xFFFFFFFFu;
  const DiscSource* sectorDisc_ = nullptr;  // the disc `sector_` was read from
};

// The drive tells its sound output of every change of its play, at the hearing time the
// change takes effect; `before` is what played until then.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void PlayChanged(const PlayState& before, const PlayState& after, Nanoseconds now) = 0;
  // Time has moved on to `now` (for outputs that the program's own thread feeds).
  virtual void Advance(Nanoseconds now) { (void)now; }
};

}  // namespace platform
