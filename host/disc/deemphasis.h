#pragma once
// The de-emphasis every CD player's DAC applies to a track mastered with pre-emphasis
// (the 50/15 us shelf of the CD standard), so that it is not heard too bright. The
// emulated drive is not told: what it reports to the DOS program stays what the disc
// holds; only the sound heard and recorded is de-emphasised.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/common/titles.h"
#include "platform/cdrom/disc.h"

namespace host {

// Which tracks are de-emphasised: those the disc flags (auto), every audio track (on: a
// rip whose flags were lost), none (off).
enum class EmphasisChoice { Auto, On, Off };

// The two channels' filter, run over 16-bit stereo CD frames in order: the analog shelf
// (zero at 15 us, pole at 50 us) by the matched z-transform, unity at DC.
class Deemphasis {
 public:
  Deemphasis();
  void Reset();
  void Run(platform::Sector& frame);

 private:
  double b0_, b1_, a1_;
  std::array<double, 2> x1_{}, y1_{};
};

// A disc whose flagged tracks are heard de-emphasised, the others bit for bit as they
// are. Read in order the filter runs on; a jump starts it afresh.
class DeemphasisDisc final : public platform::DiscSource {
 public:
  DeemphasisDisc(const platform::DiscSource& inner, std::vector<bool> flagged);
  const platform::DiscToc& Toc() const override { return inner_.Toc(); }
  bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override;

 private:
  const platform::DiscSource& inner_;
  std::vector<bool> flagged_;  // by track number - 1
  mutable std::mutex mutex_;
  mutable Deemphasis filter_;
  mutable std::optional<std::uint32_t> next_;  // the frame that continues the filter's run
};

// The tracks to de-emphasise, by track number - 1; none at all when no track is.
std::vector<bool> TracksToDeemphasise(const platform::DiscToc& toc, const DiscTitles& titles, EmphasisChoice choice);

}  // namespace host
