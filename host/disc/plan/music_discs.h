#pragma once
// Discs made of audio files as people keep them, opened on this machine: one file, a
// folder, a CUE sheet, a playlist, as the planner lays them out (planner.h).
#include <string>
#include <vector>

#include "host/disc/decoding/audio_file.h"
#include "host/disc/layout/disc_layout.h"
#include "host/disc/opened_disc.h"

namespace host {

// One audio file as a one-track disc; `opened`, the file opened already, if it was.
OpenedDisc OpenAudioFileDisc(const std::string& path, std::unique_ptr<AudioFile> opened = nullptr);
// Raw CD audio with no sheet (a .bin rip): one track of the file's sectors. Throws
// DiscError for a file that is not whole 2352-byte sectors.
OpenedDisc OpenRawAudioDisc(const std::string& path);
// A folder: its one CUE sheet, or one track per audio file that plays, in the order of
// their disc-number and track-number tags, then of their names (2 before 10); a file
// that does not play is passed over with one line on stderr.
// With `disc`, only the files tagged with that disc number (an album of several discs).
OpenedDisc OpenFolder(const std::string& path, bool verbose = false, unsigned disc = 0);
// The disc numbers of a folder's audio files when they make an album of several discs:
// every file tagged, two numbers or more; else none.
std::vector<unsigned> DiscNumbersOf(const std::string& path);
// A playlist (M3U, M3U8, PLS, XSPF): one track per entry that plays, a folder's files for
// a folder, another playlist's entries for it; an entry that does not play is passed
// over with one line on stderr, and only a playlist of none fails.
OpenedDisc OpenPlaylist(const std::string& path);
// The sheet at `path` and the files it names, found as the sheet names them. With
// `verbose`, says on stderr which file stands for one the sheet names otherwise.
OpenedDisc OpenCueSheet(const std::string& path, bool verbose = false);

// The subfolders of a folder that holds no audio and no sheet of its own (a shelf of
// albums, an album of discs), in natural order; none for a folder of music.
std::vector<std::string> FoldersOf(const std::string& path);

}  // namespace host
