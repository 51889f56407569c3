#pragma once
// Discs made of audio files as people keep them: one file, a folder, a playlist. The
// tracks follow one another as on a pressed disc: track 1 at 00:02:00, each as long as
// its file rounded up to whole frames, no gaps.
#include <string>

#include "host/disc/opened_disc.h"

namespace host {

// Whether a file's extension (lower case, no dot) names audio: in a folder, such a file
// that cannot be decoded is an error, not something to skip.
bool IsAudioExtension(const std::string& ext);

// One audio file as a one-track disc.
OpenedDisc OpenAudioFileDisc(const std::string& path);
// Raw CD audio with no sheet (a .bin rip): one track of the file's sectors. Throws
// DiscError for a file that is not whole 2352-byte sectors.
OpenedDisc OpenRawAudioDisc(const std::string& path);
// A folder: its one CUE sheet, or one track per audio file, in the order of their
// track-number tags, then of their names (2 before 10).
OpenedDisc OpenFolder(const std::string& path, bool verbose = false);
// An M3U or M3U8 playlist: one track per entry.
OpenedDisc OpenPlaylist(const std::string& path);

}  // namespace host
