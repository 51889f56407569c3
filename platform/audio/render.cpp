/*
 * Turns a play state into output samples. HeardAt maps one output sample to a disc frame and a
 * sample within it. Walk groups consecutive samples that share a frame, so each frame's sector is
 * read once, and it keeps that sector across calls. Render fills a fixed span with silence where
 * nothing plays, and RenderAudible appends only the audible samples.
 */
#include "platform/audio/render.h"

#include <algorithm>

#include "platform/bytes.h"

namespace platform {

Heard HeardAt(const PlayState& play, const DiscToc& toc, std::uint64_t k) {
  if (play.audio != Audio::Playing) return {};
  // The output sample at which play.since falls; play.position's first sample is heard there.
  const std::uint64_t anchor = SampleAt(play.since);
  if (k < anchor) return {};
  const std::uint64_t offset = k - anchor;
  // An offset of 1200 gives frame position + 2, sample 24.
  const std::uint64_t frame = play.position + offset / kSamplesPerFrame;
  if (frame >= play.rangeEnd) return {};
  const auto f = static_cast<std::uint32_t>(frame);
  const TrackEntry* track = toc.Track(toc.TrackAt(f));
  if (track == nullptr || track->data) return {};  // data is never sent to the speakers
  return Heard{true, f, static_cast<std::uint32_t>(offset % kSamplesPerFrame)};
}

template <class Heard, class Unheard>
void Renderer::Walk(const DiscSource& disc, const PlayState& play, std::uint64_t first, std::uint64_t count,
                    Heard heard, Unheard unheard) {
  const DiscToc& toc = disc.Toc();
  const std::uint64_t anchor = SampleAt(play.since);
  for (std::uint64_t i = 0; i < count;) {
    const std::uint64_t k = first + i;
    const platform::Heard h = HeardAt(play, toc, k);
    // The samples from k on that share its fate: the rest of its frame once the play has
    // begun, all before it begins, all when nothing plays.
    std::uint64_t run = count - i;
    if (play.audio == Audio::Playing) {
      // Before the anchor, the run ends at the anchor; after it, at the frame's end. With k −
      // anchor = 600, the run is 588 − 12 = 576.
      run = std::min(run, k < anchor ? anchor - k : kSamplesPerFrame - (k - anchor) % kSamplesPerFrame);
    }
    if (!h.audible) {
      for (std::uint64_t j = i; j < i + run; ++j) unheard(j);
      i += run;
      continue;
    }
    // The disc pointer is part of the cache key, so a new disc forces a read; a failed read caches
    // silence for that frame.
    if (h.frame != sectorFrame_ || &disc != sectorDisc_) {
      if (!disc.ReadAudio(h.frame, sector_)) sector_.fill(0);
      sectorFrame_ = h.frame;
      sectorDisc_ = &disc;
    }
    for (std::uint64_t j = 0; j < run; ++j) {
      // Each stereo sample takes four bytes: left at `at`, right at `at + 2`.
      const std::size_t at = (h.sample + static_cast<std::size_t>(j)) * 4;
      heard(i + j, static_cast<std::int16_t>(Get16(sector_, at)), static_cast<std::int16_t>(Get16(sector_, at + 2)));
    }
    i += run;
  }
}

void Renderer::RenderAudible(const DiscSource& disc, const PlayState& play, std::uint64_t first, std::uint64_t count,
                             std::vector<std::int16_t>& out) {
  // The unheard callback does nothing, so silent samples leave `out` untouched.
  Walk(
      disc, play, first, count,
      [&](std::uint64_t, std::int16_t left, std::int16_t right) {
        out.push_back(left);
        out.push_back(right);
      },
      [](std::uint64_t) {});
}

std::size_t Renderer::Render(const DiscSource& disc, const PlayState& play, std::uint64_t first,
                             std::span<std::int16_t> out) {
  std::size_t audible = 0;
  Walk(
      disc, play, first, out.size() / 2,
      // i < out.size() / 2, so the index fits a size_t on any machine.
      [&](std::uint64_t i, std::int16_t left, std::int16_t right) {
        const auto at = static_cast<std::size_t>(2 * i);
        out[at] = left;
        out[at + 1] = right;
        ++audible;
      },
      [&](std::uint64_t i) {
        const auto at = static_cast<std::size_t>(2 * i);
        // Samples nothing plays are written as zeros.
        out[at] = out[at + 1] = 0;
      });
  return audible;
}

}  // namespace platform
