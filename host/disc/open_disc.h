#pragma once
// What `--disc` names, as the drive's disc: CUE sheets (libcue) with raw BIN sectors or
// audio files (libsndfile), cdrdao TOC and NRG images (libcdio), a single audio file, a
// folder of them, an M3U playlist. Each throws DiscError for one that cannot be used.
#include <memory>
#include <string>

#include "host/common/titles.h"
#include "platform/cdrom/disc.h"

namespace host {

// A disc and what is known of its music.
struct OpenedDisc {
  std::unique_ptr<platform::DiscSource> disc;
  DiscTitles titles;
};

// Opens what `path` names, told apart by its content: a folder; a CUE sheet; an M3U
// playlist; an audio file; else an image libcdio reads. With `verbose`, says on stderr
// which file stands for one a sheet names otherwise.
OpenedDisc OpenDisc(const std::string& path, bool verbose = false);

OpenedDisc OpenCueSheet(const std::string& path, bool verbose = false);
// cdrdao TOC and NRG: whatever image libcdio opens.
OpenedDisc OpenCdioImage(const std::string& path);
// One audio file as a one-track disc.
OpenedDisc OpenAudioFileDisc(const std::string& path);
// A folder: its one CUE sheet, or one track per audio file, in the order of their
// track-number tags, then of their names (2 before 10).
OpenedDisc OpenFolder(const std::string& path, bool verbose = false);
// An M3U or M3U8 playlist: one track per entry.
OpenedDisc OpenPlaylist(const std::string& path);

// A file's content (its first `limit` bytes at most), with a clear failure for a missing
// file, a directory or one that cannot be read.
std::string ReadImageFile(const std::string& path, std::size_t limit = std::string::npos);

}  // namespace host
