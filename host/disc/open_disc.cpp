/*
 * Turns a `--disc` path into an OpenedDisc. OpenDisc passes the path to OpenAnyDisc, which picks
 * an opener, and then checks the table of contents it returns with CheckToc. OpenAnyDisc decides
 * in this order: first by what stat reports (a folder, otherwise a regular file only), then by the
 * extension (cue, playlist or audio), then by the first 4096 bytes of content. It falls back to an
 * image libcdio reads.
 */
#include "host/disc/open_disc.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/cdio/cdio_image.h"
#include "host/disc/decoding/audio_file.h"
#include "host/disc/layout/toc_check.h"
#include "host/disc/lists/playlist.h"
#include "host/disc/plan/music_discs.h"
#include "host/disc/read_file.h"

namespace host {

namespace {

// Declared ahead so that OpenDisc, the entry point, can stand before it.
OpenedDisc OpenAnyDisc(const std::string& path, bool verbose);

}  // namespace

OpenedDisc OpenDisc(const std::string& path, bool verbose) {
  OpenedDisc opened = OpenAnyDisc(path, verbose);
  // The check runs on whatever opener produced the disc, so a folder, sheet or image must all
  // yield a table of contents CheckToc accepts.
  CheckToc(path, opened.disc->Toc());
  return opened;
}

namespace {

OpenedDisc OpenAnyDisc(const std::string& path, bool verbose) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder opens as that folder.
  if (stat(path.c_str(), &st) != 0) DiscFail(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return OpenFolder(path, verbose);
  // Only regular files are read: a pipe or a device would hold the player up for ever.
  if (!S_ISREG(st.st_mode)) DiscFail(path, "is not a regular file (a pipe or a device?): not a disc");
  const std::string ext = Extension(path);
  if (ext == "cue") return OpenCueSheet(path, verbose);
  if (IsPlaylistExtension(ext)) return OpenPlaylist(path);
  if (IsAudioExtension(ext)) return OpenAudioFileDisc(path);
  // Whatever the name says, the content decides.
  const std::string head(WithoutByteOrderMark(ReadImageFile(path, 4096)));
  if (LooksLikePlaylist(head)) return OpenPlaylist(path);
  // The sound already opened is handed on, so a file recognised by content is not opened a second
  // time.
  if (auto sound = OpenSoundFile(path, path)) return OpenAudioFileDisc(path, std::move(sound));
  std::istringstream words(head);
  std::string first;
  // The first whitespace-separated word: "REM GENRE Rock" gives "REM", which lowers to "rem" and
  // matches.
  words >> first;
  static const std::set<std::string> kSheetStarts = {"rem",     "file",       "title",     "performer",
                                                     "catalog", "cdtextfile", "songwriter"};
  if (kSheetStarts.count(Lower(first)) != 0) return OpenCueSheet(path, verbose);
  if (ext == "bin" || ext == "raw" || ext == "cdda") {
    // A rip's sectors: played by the sheet beside them when there is one, else as raw CD
    // audio.
    std::filesystem::path sheet(path);
    // "/music/a.bin" becomes "/music/a.cue".
    sheet.replace_extension(".cue");
    // The error code keeps is_regular_file from throwing; any error counts as no sheet beside the
    // rip.
    std::error_code ec;
    if (std::filesystem::is_regular_file(sheet, ec)) {
      if (verbose) std::cerr << "cdaudio: " << Shown(path) << ": played by its sheet " << Shown(sheet.string()) << '\n';
      return OpenCueSheet(sheet.string(), verbose);
    }
    return OpenRawAudioDisc(path);
  }
  return OpenCdioImage(path);
}

}  // namespace

}  // namespace host
