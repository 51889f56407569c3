#pragma once
// A CUE sheet's own lines read into plain data (keywords in any case, a bad line named).
// Pure: no file is opened, so the page in a browser reads sheets with the same code.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/titles.h"

namespace host {

// What the sheet's own lines say. File names and quoted texts keep their case.
struct SheetLines {
  struct File {
    std::string name;
    std::string type;  // in upper case
    int line;
  };
  struct Index {
    int number;
    int file;             // the FILE it lies in
    std::uint32_t frame;  // from the start of that file
  };
  struct Track {
    int line;
    bool data = false;
    TrackTitle title;
    std::uint32_t pregap = 0;   // PREGAP: silence before the track's first index
    std::uint32_t postgap = 0;  // POSTGAP: silence after its audio, still part of it
    std::string isrc;           // ISRC, where it has the code's form
    bool preEmphasis = false;   // FLAGS PRE
    GainTags gain;              // REM REPLAYGAIN_TRACK_...
    std::vector<Index> indexes;
    const Index* Find(int number) const {
      for (const Index& i : indexes) {
        if (i.number == number) return &i;
      }
      return nullptr;
    }
  };
  std::vector<File> files;
  std::vector<Track> tracks;
  TrackTitle album;        // TITLE and PERFORMER before the first TRACK
  std::string catalog;     // CATALOG, where it has the number's form
  GainTags gain;           // REM REPLAYGAIN_ALBUM_... before the first TRACK
  std::string normalized;  // the sheet with its keywords in upper case, for libcue
};

// The audio extensions a sheet's FILE may have been re-encoded to: a sheet naming
// Album.wav beside Album.flac plays the one file of its name with another of them.
inline constexpr std::array<std::string_view, 10> kReencodedExtensions{"flac", "wav", "mp3", "ogg", "opus",
                                                                       "aiff", "aif", "wv",  "m4a", "ape"};

// The sheet `text` (read from `path`, which messages name with the line), checked line
// by line. Throws DiscError for the first line that is not part of a CUE sheet of a disc.
SheetLines ReadSheetLines(const std::string& path, const std::string& text);

}  // namespace host
