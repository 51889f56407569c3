#pragma once
// What is known of a disc's music: album and track titles and performers, from CUE
// sheets, file tags and CD-Text. Shown where a desktop user looks (the window's title,
// the terminal's), never on the DOS screen.
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct TrackTitle {
  std::string title;
  std::string performer;
};

struct DiscTitles {
  std::string album;
  std::string performer;           // the album's
  std::vector<TrackTitle> tracks;  // index = track number - 1; may be shorter than the disc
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

// Text from outside (a tag, a sheet, a disc) made safe to show anywhere: invalid UTF-8
// and every control character (escape sequences included) become U+FFFD; a tab a blank;
// blanks at either end trimmed.
std::string CleanText(std::string_view text);

// Whether `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);
// ISO 8859-1 as UTF-8.
std::string Latin1ToUtf8(std::string_view text);

// The caption of the player's window and terminal: "CD Tunevox - 3. Title - Performer"
// for a track whose title is known (`track` 0: none), the album's for no track, plain
// "CD Tunevox" when nothing is known.
std::string Caption(const DiscTitles& titles, int track);

}  // namespace host
