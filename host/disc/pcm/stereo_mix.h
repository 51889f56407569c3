#pragma once
// A file's channels made the CD's stereo, as the native player and the page both mix
// them: mono to both sides; stereo as it is; more channels by the standard downmix
// (ITU-R BS.775): the fronts to their side, the centre to both at -3 dB, each surround to
// its side at -3 dB (a back centre to both, -3 dB more), the LFE left out; each side then
// scaled so that it cannot clip.
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Where a channel sits, for the downmix to stereo.
enum class Place { Left, Right, Centre, SurroundLeft, SurroundRight, SurroundCentre, Lfe };

// The places of a file's channels when it names none: the layouts WAV and FLAC define by
// channel count (3: L R C; 4: L R BL BR; 5: L R C BL BR; 5.1: L R C LFE BL BR; 6.1: L R C
// LFE BC SL SR; 7.1: L R C LFE BL BR SL SR), as FFmpeg takes them too; beyond, even
// channels left and odd right.
std::vector<Place> DefaultPlaces(int channels);

// How much of each channel goes into each side.
struct Mix {
  std::vector<float> left, right;
};
Mix MixFor(std::span<const Place> places);

// A sample in full scale (-1 to 1) as 16 bits, rounded, clipped.
std::int16_t Round16(float v);

// A sample the browser decoded from 16 bits (negative over 32768, positive over 32767)
// back to them, so 16-bit sound comes out sample for sample as it went in.
std::int16_t BrowserFloatTo16(float v);

// `length` samples of each of `planar`'s channels (one after another) mixed as `mix`
// says, into `out` as interleaved 16-bit stereo, each side made 16 bits by `to16`.
void MixToStereo16(const Mix& mix, std::span<const float> planar, std::size_t length, std::span<std::int16_t> out,
                   std::int16_t (*to16)(float));

}  // namespace host
