#pragma once
// What is known of a disc's music: album and track titles and performers, from CUE
// sheets, file tags and CD-Text, made safe to show (CleanText). Shown where a desktop
// user looks (the window's title, the terminal's, the session bus), never on the DOS
// screen.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct TrackTitle {
  std::string title;
  std::string performer;
};

// What a track's ReplayGain tags say (or, for Opus, its R128 tags made ReplayGain's):
// gains in dB to bring it to ReplayGain's reference loudness, peaks as the largest
// sample's amplitude (1 is full scale). Nothing where a tag is missing or unreadable.
struct GainTags {
  std::optional<double> trackGain, trackPeak, albumGain, albumPeak;
  friend bool operator==(const GainTags&, const GainTags&) = default;
};

// What a track says of itself beside its title: its recording's code (ISRC), whether it
// was mastered with pre-emphasis, and its gain tags.
struct TrackCodes {
  std::string isrc;
  bool preEmphasis = false;
  GainTags gain;
};

// A disc's media catalogue number: 13 digits, all zero meaning none (as drives report a
// disc without one).
inline bool IsCatalogNumber(std::string_view code) {
  return code.size() == 13 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         code != "0000000000000";
}
// A recording's ISRC: 12 letters and digits (upper case as it is shown).
inline bool IsIsrc(std::string_view code) {
  return code.size() == 12 && std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

struct DiscTitles {
  std::string album;
  std::string performer;           // the album's
  std::vector<TrackTitle> tracks;  // index = track number - 1; may be shorter than the disc
  std::string catalog;             // the disc's media catalogue number (MCN, 13 digits)
  std::vector<TrackCodes> codes;   // index = track number - 1; may be shorter than the disc
  bool namesOnly = false;          // the track titles are the files' names: nothing named them
  const TrackCodes* Codes(int number) const {
    return number >= 1 && static_cast<std::size_t>(number) <= codes.size()
               ? &codes[static_cast<std::size_t>(number - 1)]
               : nullptr;
  }
  const TrackTitle* Track(int number) const {
    return number >= 1 && static_cast<std::size_t>(number) <= tracks.size()
               ? &tracks[static_cast<std::size_t>(number - 1)]
               : nullptr;
  }
  // Who performs a track: its own performer, else the album's.
  const std::string& PerformerOf(int number) const {
    const TrackTitle* t = Track(number);
    return t != nullptr && !t->performer.empty() ? t->performer : performer;
  }
};

// Whether a disc says nothing of its music itself (no CD-Text, no sheet TITLE, no tags or
// playlist titles: no album, no performer, no track title but its file's name): only such
// a disc is looked up in the world's databases.
inline bool HasNoTitles(const DiscTitles& titles) {
  if (titles.namesOnly) return true;
  return titles.album.empty() && titles.performer.empty() &&
         std::all_of(titles.tracks.begin(), titles.tracks.end(),
                     [](const TrackTitle& t) { return t.title.empty() && t.performer.empty(); });
}

}  // namespace host
