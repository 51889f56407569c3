#include "host/disc/loudness/replay_gain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/common/text.h"

namespace host {
namespace {

constexpr double kMostGainDb = 64.0;
constexpr double kMostPeak = 64.0;
// R128 gains aim at -23 LUFS, ReplayGain 2.0's at -18.
constexpr double kR128ToReplayGainDb = 5.0;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\0'))
    s.remove_suffix(1);
  return s;
}

// A decimal number, then nothing but an optional unit ("dB", any case).
std::optional<double> Number(std::string_view text, bool unit) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Read in the C locale, which the player never leaves: "-7.89", never "-7,89".
  const std::string digits(text);
  // Decimals only: strtod would read hexadecimal, "inf" and "nan" too.
  if (digits.empty() || digits.find_first_not_of("0123456789.-+eE \tdDbB") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  if (end == digits.c_str() || !std::isfinite(v)) return std::nullopt;
  const std::string rest = Upper(Trimmed(std::string_view(end)));
  if (!rest.empty() && !(unit && rest == "DB")) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> GainDbOf(std::string_view text) {
  const std::optional<double> v = Number(text, true);
  return v && std::abs(*v) <= kMostGainDb ? v : std::nullopt;
}

namespace {

std::optional<double> Peak(std::string_view text) {
  const std::optional<double> v = Number(text, false);
  return v && *v > 0 && *v <= kMostPeak ? v : std::nullopt;
}

std::optional<double> R128(std::string_view text) {
  text = Trimmed(text);
  int q78 = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), q78);
  if (error != std::errc() || end != text.data() + text.size() || q78 < -32768 || q78 > 32767) return std::nullopt;
  return q78 / 256.0 + kR128ToReplayGainDb;
}

// The gain a track is heard at, with the peak that bounds it; nothing without tags.
struct Chosen {
  double gainDb;
  std::optional<double> peak;
};

}  // namespace

bool TakeGainTag(std::string_view key, std::string_view value, GainTags& into) {
  const std::string k = Upper(Trimmed(key));
  if (k == "REPLAYGAIN_TRACK_GAIN") {
    into.trackGain = GainDbOf(value);
  } else if (k == "REPLAYGAIN_TRACK_PEAK") {
    into.trackPeak = Peak(value);
  } else if (k == "REPLAYGAIN_ALBUM_GAIN") {
    into.albumGain = GainDbOf(value);
  } else if (k == "REPLAYGAIN_ALBUM_PEAK") {
    into.albumPeak = Peak(value);
  } else if (k == "R128_TRACK_GAIN") {
    // Where both stand, ReplayGain's own tag is the one taggers keep up to date.
    if (!into.trackGain) into.trackGain = R128(value);
  } else if (k == "R128_ALBUM_GAIN") {
    if (!into.albumGain) into.albumGain = R128(value);
  } else {
    return false;
  }
  return true;
}

std::vector<float> TrackGains(const platform::DiscToc& toc, const DiscTitles& titles, GainSettings settings) {
  std::vector<float> gains(toc.lastTrack, 1.0f);
  if (settings.choice == GainChoice::Off) return gains;
  for (int t = toc.firstTrack; t <= toc.lastTrack; ++t) {
    const TrackCodes* codes = titles.Codes(t);
    if (codes == nullptr) continue;
    const GainTags& own = codes->gain;
    std::optional<Chosen> chosen;
    if (settings.choice == GainChoice::Album && own.albumGain) {
      chosen = Chosen{*own.albumGain, own.albumPeak ? own.albumPeak : own.trackPeak};
    } else if (own.trackGain) {
      chosen = Chosen{*own.trackGain, own.trackPeak};
    } else if (own.albumGain) {
      chosen = Chosen{*own.albumGain, own.albumPeak ? own.albumPeak : own.trackPeak};
    }
    if (!chosen) continue;
    double factor = std::pow(10.0, (chosen->gainDb + settings.preampDb) / 20.0);
    if (chosen->peak && factor * *chosen->peak > 1.0) factor = 1.0 / *chosen->peak;
    gains[static_cast<std::size_t>(t - 1)] = static_cast<float>(factor);
  }
  return gains;
}

}  // namespace host
