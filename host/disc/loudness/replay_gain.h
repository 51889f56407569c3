#pragma once
// One loudness across a shelf: the gain each track is heard at, from the ReplayGain tags
// taggers write (ReplayGain 2.0 in ID3, Vorbis comments, APE, MP4 and WMA tags; R128 in
// Opus; a CUE sheet's REM lines). Plain arithmetic: the page uses it too.
#include <optional>
#include <string_view>
#include <vector>

#include "host/common/titles.h"
#include "platform/cdrom/disc.h"

namespace host {

// Which gain a track is heard at: none; its own (every track as loud as the next); its
// album's (an album keeps its own dynamics, one album as loud as the next).
enum class GainChoice { Off, Track, Album };

struct GainSettings {
  GainChoice choice = GainChoice::Album;
  // Added to every tagged gain; a disc without gain tags plays as it is.
  double preampDb = 0.0;
};

// The preamp's bounds, in dB.
inline constexpr double kMostPreampDb = 20.0;

// A gain as taggers write it ("-7.89 dB", "+3.5", "-6"): nothing for anything else or
// beyond 64 dB.
std::optional<double> GainDbOf(std::string_view text);

// Takes one tag, if it is a gain tag (REPLAYGAIN_TRACK_GAIN, _TRACK_PEAK, _ALBUM_GAIN,
// _ALBUM_PEAK, R128_TRACK_GAIN, R128_ALBUM_GAIN; any case) whose value reads: "-7.89 dB"
// or "-7.89"; a peak as "0.988"; R128's as Q7.8 fixed point toward -23 LUFS, made
// ReplayGain's -18. A value out of reason (a gain beyond 64 dB, a peak not above 0 or
// beyond 64) is no tag. False for a tag that is not one of these.
bool TakeGainTag(std::string_view key, std::string_view value, GainTags& into);

// The factor each track of the disc is heard at (index = track number - 1): its gain
// (album or track as chosen, the other where that one is missing) and the preamp, held
// down so that the tagged peak (the album's with the album's gain, where it is given)
// stays within full scale. 1 for a track without gain tags, and for every track when the
// choice is Off.
std::vector<float> TrackGains(const platform::DiscToc& toc, const DiscTitles& titles, GainSettings settings);

}  // namespace host
