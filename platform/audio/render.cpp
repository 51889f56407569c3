#include "platform/audio/render.h"

#include "platform/bytes.h"

namespace platform {

Heard HeardAt(const PlayState& play, const DiscToc& toc, std::uint64_t k) {
  if (play.audio != Audio::Playing) return {};
  const std::uint64_t anchor = SampleAt(play.since);
  if (k < anchor) return {};
  const std::uint64_t offset = k - anchor;
  const std::uint64_t frame = play.position + offset / kSamplesPerFrame;
  if (frame >= play.rangeEnd) return {};
  const auto f = static_cast<std::uint32_t>(frame);
  const TrackEntry* track = toc.Track(toc.TrackAt(f));
  if (track == nullptr || track->data) return {};  // data is never sent to the speakers
  return Heard{true, f, static_cast<std::uint32_t>(offset % kSamplesPerFrame)};
}

void Renderer::RenderAudible(const DiscSource& disc, const PlayState& play, std::uint64_t first, std::uint64_t count,
                             std::vector<std::int16_t>& out) {
  const DiscToc& toc = disc.Toc();
  for (std::uint64_t k = first; k < first + count; ++k) {
    const Heard h = HeardAt(play, toc, k);
    if (!h.audible) continue;
    if (h.frame != sectorFrame_) {
      if (!disc.ReadAudio(h.frame, sector_)) sector_.fill(0);
      sectorFrame_ = h.frame;
    }
    out.push_back(static_cast<std::int16_t>(Get16(sector_, h.sample * 4)));
    out.push_back(static_cast<std::int16_t>(Get16(sector_, h.sample * 4 + 2)));
  }
}

std::size_t Renderer::Render(const DiscSource& disc, const PlayState& play, std::uint64_t first,
                             std::span<std::int16_t> out) {
  const DiscToc& toc = disc.Toc();
  std::size_t audible = 0;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    const Heard h = HeardAt(play, toc, first + i / 2);
    if (!h.audible) {
      out[i] = out[i + 1] = 0;
      continue;
    }
    if (h.frame != sectorFrame_) {
      if (!disc.ReadAudio(h.frame, sector_)) sector_.fill(0);
      sectorFrame_ = h.frame;
    }
    out[i] = static_cast<std::int16_t>(Get16(sector_, h.sample * 4));
    out[i + 1] = static_cast<std::int16_t>(Get16(sector_, h.sample * 4 + 2));
    ++audible;
  }
  return audible;
}

}  // namespace platform
