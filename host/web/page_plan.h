#pragma once
// How files given to the page become a disc, as the native player makes one of a folder,
// a CUE sheet or a playlist: the same readers and layout, over the files the page holds
// rather than a file system. Plain C++: the page asks the browser through `PageFiles`,
// and the tests ask a table.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/disc/tags/tags.h"
#include "host/web/plan_text.h"

namespace host {

// A file given to the page: its path within what was given ("Album.flac"), the page's id.
struct GivenFile {
  std::string path;
  int id;
};

// How the page reads a file's sound: decoded by the browser, or raw CD sectors (16-bit
// stereo, little-endian; MOTOROLA's big-endian).
enum class FileForm { Decoded, Raw, RawBigEndian };

// What the page is asked while a disc is made.
class PageFiles {
 public:
  virtual ~PageFiles() = default;
  // The file's bytes (a sheet's or a playlist's text), at most `most` of them.
  virtual std::string Text(int id, std::size_t most) = 0;
  // The file's size in bytes, as it was given.
  virtual std::uint64_t Size(int id) = 0;
  // The samples at 44 100 Hz the browser decodes of the file; nothing when it decodes none.
  virtual std::optional<std::uint64_t> Samples(int id) = 0;
  // The file's size in bytes, read as raw CD sectors from now on.
  virtual std::uint64_t RawBytes(int id, FileForm form) = 0;
  // What the file's tags say (page_tags.h).
  virtual Tags TagsOf(int id) = 0;
  // One line for the listener (stderr natively).
  virtual void Say(const std::string& line) = 0;
};

// The disc `given` makes: files chosen together (`loose`) or the dropped folder `name`'s.
// A folder's one sheet, else its audio files in the order of their disc and track
// numbers, then of their names; files chosen with a playlist are what it names (the
// first in natural order). A folder of several discs by its files' disc numbers is the
// disc `disc` of them, or the first (`discs` then says them all). Nothing, with one line
// said, when none plays.
std::optional<PlannedDisc> PlanPageDisc(const std::string& name, const std::vector<GivenFile>& given, bool loose,
                                        unsigned disc, PageFiles& page);

// Whether a folder's files hold music of its own (audio, a sheet), or only what lies
// beside music: a folder of folders holding none is a shelf of albums or of discs.
bool HoldsMusic(const std::vector<GivenFile>& files);

}  // namespace host
