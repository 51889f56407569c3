#pragma once
// A CUE sheet's own lines read into plain data (keywords in any case, a bad line named),
// and laid out as a drive reports the disc. Pure: no file is opened, so the page in a
// browser reads sheets with the same code.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/common/titles.h"
#include "host/disc/files/disc_layout.h"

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
  std::string normalized;  // the sheet with its keywords in upper case, for libcue
};

// The sheet `text` (read from `path`, which messages name with the line), checked line
// by line. Throws DiscError for the first line that is not part of a CUE sheet of a disc.
SheetLines ReadSheetLines(const std::string& path, const std::string& text);

// The disc the sheet lays out, given the length of the file each FILE line names
// (`fileFrames`, one per FILE line): the files one after another are the stream the
// indexes point into; the disc is that stream with the silence of PREGAP and POSTGAP put
// in. A segment's file is the index of its FILE line. Throws DiscError for a track that
// starts beyond its file's end or before the track before it.
FilesLayout LayOutSheet(const std::string& path, const SheetLines& lines, std::span<const std::uint32_t> fileFrames);

}  // namespace host
