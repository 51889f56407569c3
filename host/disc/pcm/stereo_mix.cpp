/*
 * Builds per-channel weights for a downmix to stereo and applies them. DefaultPlaces supplies a
 * layout when a file names none. MixFor turns places into left and right weights. MixToStereo16
 * multiplies planar float samples by those weights and hands each side to a 16-bit converter,
 * Round16 or BrowserFloatTo16. A Mix must hold one weight per channel of the buffer it is applied
 * to.
 */
#include "host/disc/pcm/stereo_mix.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace host {

std::vector<Place> DefaultPlaces(int channels) {
  using P = Place;
  switch (channels) {
    case 3: return {P::Left, P::Right, P::Centre};
    case 4: return {P::Left, P::Right, P::SurroundLeft, P::SurroundRight};
    case 5: return {P::Left, P::Right, P::Centre, P::SurroundLeft, P::SurroundRight};
    case 6: return {P::Left, P::Right, P::Centre, P::Lfe, P::SurroundLeft, P::SurroundRight};
    case 7: return {P::Left, P::Right, P::Centre, P::Lfe, P::SurroundCentre, P::SurroundLeft, P::SurroundRight};
    // With 8 channels both the back pair and the side pair map to surround places, so each pair
    // feeds its own side.
    case 8:
      return {P::Left,         P::Right,         P::Centre,       P::Lfe,
              P::SurroundLeft, P::SurroundRight, P::SurroundLeft, P::SurroundRight};
    default: break;
  }
  std::vector<Place> places;
  // One and two channels fall through here too: 1 gives {Left}, 2 gives {Left, Right}, 9 gives L R
  // L R L R L R L, and zero or fewer gives an empty vector.
  for (int c = 0; c < channels; ++c) places.push_back(c % 2 == 0 ? Place::Left : Place::Right);
  return places;
}

Mix MixFor(std::span<const Place> places) {
  const auto n = places.size();
  Mix mix{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
  // Mono and stereo ignore the places entirely: mono goes at full level to both sides, and stereo
  // sends channel 0 left and channel 1 right.
  if (n == 1) {
    mix.left[0] = mix.right[0] = 1.0f;
    return mix;
  }
  if (n == 2) {
    mix.left[0] = mix.right[1] = 1.0f;
    return mix;
  }
  // 1/√2, which is -3 dB.
  constexpr float kHalfPower = 0.70710678f;
  for (std::size_t c = 0; c < n; ++c) {
    switch (places[c]) {
      case Place::Left: mix.left[c] = 1.0f; break;
      case Place::Right: mix.right[c] = 1.0f; break;
      case Place::Centre: mix.left[c] = mix.right[c] = kHalfPower; break;
      case Place::SurroundLeft: mix.left[c] = kHalfPower; break;
      case Place::SurroundRight: mix.right[c] = kHalfPower; break;
      case Place::SurroundCentre: mix.left[c] = mix.right[c] = 0.5f; break;
      case Place::Lfe: break;
    }
  }
  // A side whose weights add to more than 1 is scaled down, so channels all at full scale cannot
  // exceed it. For 5.1 the left side sums to 1 + 0.707 + 0.707 = 2.414, which gives L 0.414, C
  // 0.293 and SL 0.293.
  for (auto* side : {&mix.left, &mix.right}) {
    const float sum = std::accumulate(side->begin(), side->end(), 0.0f);
    if (sum > 1.0f) {
      for (float& w : *side) w /= sum;
    }
  }
  return mix;
}

std::int16_t Round16(float v) {
  // lrint rounds in the current rounding mode (to nearest by default); 1.0 gives 32768, which
  // clamps to 32767.
  return static_cast<std::int16_t>(std::clamp(std::lrint(v * 32768.0f), -32768L, 32767L));
}

std::int16_t BrowserFloatTo16(float v) {
  // Rounded half away from zero; NaN is silence.
  if (!(v == v)) return 0;
  // Negatives scale by 32768 and positives by 32767, mirroring how the 16-bit values were decoded:
  // 16384 decoded as 16384/32767 scales back to 16384.0 and so returns 16384.
  const double scaled = v < 0 ? std::max(double{v}, -1.0) * 32768.0 : std::min(double{v}, 1.0) * 32767.0;
  return static_cast<std::int16_t>(std::floor(scaled + 0.5));
}

void MixToStereo16(const Mix& mix, std::span<const float> planar, std::size_t length, std::span<std::int16_t> out,
                   std::int16_t (*to16)(float)) {
  const std::size_t channels = mix.left.size();
  // Channel c's samples sit at planar[c*length .. c*length+length). The loop stops early when
  // `out` holds fewer than `length` stereo frames.
  for (std::size_t i = 0; i < length && i * 2 + 1 < out.size(); ++i) {
    float left = 0.0f;
    float right = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) {
      const float v = planar[c * length + i];
      left += mix.left[c] * v;
      right += mix.right[c] * v;
    }
    // The weighted sums are not limited here; clipping is left to `to16`.
    out[i * 2] = to16(left);
    out[i * 2 + 1] = to16(right);
  }
}

}  // namespace host
