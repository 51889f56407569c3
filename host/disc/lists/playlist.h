#pragma once
// Playlists as players write them: M3U and M3U8 (with #EXTINF titles), PLS and XSPF,
// read from their text (already UTF-8) into plain entries. Pure: no file is opened.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/titles.h"

namespace host {

struct PlaylistEntry {
  std::string location;  // a path as written, a file:// address's path, or a URL
  int line = 0;          // where it stands in the playlist's text
  TrackTitle title;      // #EXTINF, PLS TitleN, XSPF title and creator; may be empty
  bool url = false;      // an address of something that is not a local file
};

// At most this many entries are read from one playlist: a disc holds 99 tracks, and a
// playlist of a million lines must not hold the player up or fill its memory.
inline constexpr std::size_t kMostPlaylistEntries = 4096;
// And at most this much playlist text, the playlists a playlist names counted in.
inline constexpr std::size_t kMostPlaylistBytes = std::size_t{8} << 20;

// Whether a file's extension (lower case, no dot) is a playlist's: m3u, m3u8, pls, xspf.
bool IsPlaylistExtension(std::string_view ext);

// Whether the start of a text is a playlist's: #EXTM3U, a PLS [playlist] section, an
// XSPF document.
bool LooksLikePlaylist(std::string_view head);

// The entries of a playlist, its kind told by content (XSPF, PLS, else M3U). Lines may
// end in LF, CR LF or CR alone.
std::vector<PlaylistEntry> ReadPlaylist(std::string_view text);

// The path of a file:// address, percent-escapes decoded; nothing for another address or
// one that names no path.
std::optional<std::string> FileUriPath(std::string_view uri);

}  // namespace host
