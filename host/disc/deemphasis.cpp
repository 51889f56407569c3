/*
 * Filters 16-bit little-endian stereo CD sectors through the de-emphasis shelf, and wraps a disc
 * so that the tracks TracksToDeemphasise flags pass through one shared filter while the others
 * pass untouched. The coefficients are fixed at construction for the CD sample rate. The filter
 * keeps one sample of history per channel, and the wrapper clears it whenever a read does not
 * continue the previous flagged one.
 */
#include "host/disc/deemphasis.h"

#include <algorithm>
#include <cmath>

#include "platform/cdrom/redbook.h"

namespace host {
namespace {

constexpr double kPoleSeconds = 50e-6;
constexpr double kZeroSeconds = 15e-6;

// Sample i of the interleaved sector, from its two little-endian bytes; the cast through uint16_t
// restores the sign.
std::int16_t Sample(const platform::Sector& s, std::size_t i) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(s[i * 2] | s[i * 2 + 1] << 8));
}

// Rounds to nearest and clamps to the 16-bit range before writing, so an overshoot saturates
// instead of wrapping.
void Put(platform::Sector& s, std::size_t i, double v) {
  const auto n = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
  const auto u = static_cast<std::uint16_t>(n);
  s[i * 2] = static_cast<std::uint8_t>(u & 0xFF);
  s[i * 2 + 1] = static_cast<std::uint8_t>(u >> 8);
}

}  // namespace

Deemphasis::Deemphasis() {
  const double rate = platform::kSampleRate;
  // Matched z-transform: each analog time constant T becomes exp(-1/(T*rate)). At 44100 Hz, 50 us
  // gives exp(-1/2.205) ≈ 0.635, 15 us gives exp(-1/0.6615) ≈ 0.221, and the gain is 0.365/0.779 ≈
  // 0.468.
  const double pole = std::exp(-1.0 / (kPoleSeconds * rate));
  const double zero = std::exp(-1.0 / (kZeroSeconds * rate));
  const double gain = (1.0 - pole) / (1.0 - zero);  // unity at DC
  b0_ = gain;
  b1_ = -gain * zero;
  a1_ = -pole;
}

void Deemphasis::Reset() {
  x1_.fill(0.0);
  y1_.fill(0.0);
}

void Deemphasis::Run(platform::Sector& frame) {
  // Samples alternate left and right, so i % 2 picks each channel's own history. That history
  // carries over from the previous call.
  for (std::size_t i = 0; i < platform::kSamplesPerFrame * 2; ++i) {
    const std::size_t c = i % 2;
    const double x = Sample(frame, i);
    // y[n] = b0·x[n] + b1·x[n-1] + pole·y[n-1], because a1_ holds -pole.
    const double y = b0_ * x + b1_ * x1_[c] - a1_ * y1_[c];
    x1_[c] = x;
    y1_[c] = y;
    Put(frame, i, y);
  }
}

DeemphasisDisc::DeemphasisDisc(const platform::DiscSource& inner, std::vector<bool> flagged)
    : inner_(inner), flagged_(std::move(flagged)) {}

bool DeemphasisDisc::ReadAudio(std::uint32_t frame, platform::Sector& out) const {
  // The sector is filtered whether or not the inner read succeeded, and the inner result is
  // returned unchanged.
  const bool read = inner_.ReadAudio(frame, out);
  // The track whose index 1 lies at or before the frame (a pregap is the track's before),
  // found by halving the table: starts rise track by track.
  const platform::DiscToc& toc = inner_.Toc();
  // tracks holds entry track-1 for each track. upper_bound finds the first track starting after
  // the frame, and its index equals the number of the track before it. Example: starts 150 and
  // 20000, frame 500 gives index 1, so track 1. Any frame before 150 gives 0.
  const auto first = toc.tracks.begin() + (toc.firstTrack - 1);
  const auto last = toc.tracks.begin() + toc.lastTrack;
  const auto after =
      std::upper_bound(first, last, frame, [](std::uint32_t f, const platform::TrackEntry& e) { return f < e.start; });
  const int track = after == first ? 0 : static_cast<int>(after - toc.tracks.begin());
  const bool flagged = track >= 1 && static_cast<std::size_t>(track) <= flagged_.size() &&
                       flagged_[static_cast<std::size_t>(track - 1)] && frame < toc.leadOut;
  std::lock_guard lock(mutex_);
  // An unflagged frame ends the run, so the next flagged frame starts from a cleared filter.
  if (!flagged) {
    next_.reset();
    return read;
  }
  // After a seek, or on the first flagged frame, the state is cleared so that no history from
  // elsewhere rings into this sector.
  if (next_ != frame) filter_.Reset();
  filter_.Run(out);
  next_ = frame + 1;
  return read;
}

std::vector<bool> TracksToDeemphasise(const platform::DiscToc& toc, const DiscTitles& titles, EmphasisChoice choice) {
  // Data tracks are never flagged. On flags every audio track, Auto flags only tracks whose codes
  // say pre-emphasis, and Off never enters the loop.
  std::vector<bool> flagged(toc.lastTrack, false);
  bool any = false;
  for (int t = toc.firstTrack; t <= toc.lastTrack && choice != EmphasisChoice::Off; ++t) {
    const TrackCodes* codes = titles.Codes(t);
    const bool on = !toc.Track(t)->data && (choice == EmphasisChoice::On || (codes != nullptr && codes->preEmphasis));
    flagged[static_cast<std::size_t>(t - 1)] = on;
    any = any || on;
  }
  // An empty vector stands for no track at all.
  return any ? flagged : std::vector<bool>{};
}

}  // namespace host
