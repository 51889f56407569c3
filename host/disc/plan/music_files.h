#pragma once
// What the planner asks of the files it makes discs of. The native player answers from
// the file system, FFmpeg and TagLib; the page from the files a person gave it and the
// browser's decoders. Paths are written with "/" and joined as std::filesystem joins them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/disc/sheets/cue_reader.h"
#include "host/disc/tags/tags.h"

namespace host {

struct FileStat {
  enum class Kind { Missing, Folder, File, Other };  // Other: a pipe, a device, a socket
  Kind kind = Kind::Missing;
  std::uint64_t size = 0;  // of a file
};

class MusicFiles {
 public:
  virtual ~MusicFiles() = default;
  // What `path` is, links followed.
  virtual FileStat Stat(const std::string& path) = 0;
  // The names a folder holds, in the order it gives them; throws DiscError naming the
  // folder when it cannot be read.
  virtual std::vector<std::string> List(const std::string& folder) = 0;
  // The one name a file has whatever path reaches it (through links, "..", "."): what
  // "read once" compares.
  virtual std::string Identity(const std::string& path) = 0;
  // The file's first `most` bytes at most; throws DiscError for one that cannot be read.
  virtual std::string Text(const std::string& path, std::size_t most) = 0;
  // What each file's tags say, asked together.
  virtual std::vector<Tags> TagsOf(std::span<const std::string> paths) = 0;
  // The files whose lengths are asked next, in that order: a host that can find them
  // together starts on them now.
  virtual void Coming(std::span<const std::string> paths) { (void)paths; }
  // The file's length as sound, in whole CD frames; nothing when it does not decode.
  // Throws DiscError naming `where` for a file that decodes but cannot be played.
  virtual std::optional<std::uint32_t> SoundLength(const std::string& path, const std::string& where) = 0;
  // The length of a file a sheet names, read as its FILE line's type says (BINARY and
  // MOTOROLA: raw CD sectors, unless it is sound beyond doubt); throws DiscError naming
  // `where` for a file that is neither.
  virtual std::uint32_t SheetFileLength(const std::string& path, const std::string& type, const std::string& where) = 0;
  // A second reader's opinion that the lines make a CUE sheet, where the host has one.
  virtual bool SheetAgrees(const SheetLines& lines) {
    (void)lines;
    return true;
  }
  // One line for the listener (stderr natively).
  virtual void Say(const std::string& line) = 0;
};

}  // namespace host
