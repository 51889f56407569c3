#pragma once
// How what a person gives (a file, a folder, a CUE sheet, a playlist, a shelf of albums)
// becomes a disc, for the native player and the page alike: plain C++ over MusicFiles.
// Tracks of files follow one another as on a pressed disc: track 1 at 00:02:00, each as
// long as its file rounded up to whole frames, no gaps. What cannot be played is passed
// over with one line said; a disc of nothing throws DiscError.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/titles.h"
#include "host/disc/layout/disc_layout.h"
#include "host/disc/plan/music_files.h"

namespace host {

// A disc planned: its layout, the file each of the layout's files is, its titles.
struct DiscPlan {
  FilesLayout layout;
  std::vector<std::string> files;  // by the layout's file indexes, each file once
  DiscTitles titles;
  std::vector<std::string> read;  // every file the disc is made of (a sheet or a playlist too)
  std::string source;             // what it was made of (a sheet, a playlist, a folder), for messages
};

// One audio file as a one-track disc.
DiscPlan PlanAudioFile(MusicFiles& files, const std::string& path);
// A CUE sheet and the files it names, found as the sheet names them. With `verbose`,
// says which file stands for one the sheet names otherwise.
DiscPlan PlanSheet(MusicFiles& files, const std::string& path, bool verbose);
// A folder: its one CUE sheet, or one track per audio file that plays, in the order of
// their disc-number and track-number tags, then of their names (2 before 10). With
// `disc`, only the files tagged with that disc number (an album of several discs).
// `shown` names the folder in what is said, where its path does not.
DiscPlan PlanFolder(MusicFiles& files, const std::string& path, bool verbose = false, unsigned disc = 0,
                    const std::string& shown = {});
// A playlist (M3U, M3U8, PLS, XSPF): one track per entry that plays, a folder's files for
// a folder, another playlist's entries for it; only a playlist of none fails.
DiscPlan PlanPlaylist(MusicFiles& files, const std::string& path);

// The disc numbers of a folder's audio files when they make an album of several discs:
// every file tagged, two numbers or more, no sheet; else none.
std::vector<unsigned> DiscNumbersOf(MusicFiles& files, const std::string& path);
// The subfolders of a folder that holds no audio and no sheet of its own (a shelf of
// albums, an album of discs), in natural order; none for a folder of music.
std::vector<std::string> FoldersOf(MusicFiles& files, const std::string& path);
// Whether a name in a folder is music of the folder's own (audio, a sheet), not what
// lies beside it (pictures, logs, playlists, hidden files).
bool IsMusicName(std::string_view name);

// Whether a sheet's names may also be found by case: a sheet made on a file system
// that ignores case names files that differ from it only in case here.
enum class CaseFallback { No, Yes };

struct LocatedFile {
  std::filesystem::path path;  // the file found, else the name as written in `dir`
  bool found = false;
  std::size_t caseMatches = 0;  // when not found: how many names differed only in case
};

// The file `name` names, relative to `dir` unless it is absolute: as written; else with
// "\" read as a separator (a list written on Windows); else, with CaseFallback::Yes, part
// by part the one entry of each folder whose name differs only in case. Not found when
// none fits, or when two or more do.
LocatedFile LocateFile(MusicFiles& files, const std::string& dir, std::string_view name, CaseFallback fallback);

}  // namespace host
