#include "host/disc/plan/music_discs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/charset/charset.h"
#include "host/disc/decoding/audio_file.h"
#include "host/disc/decoding/files_disc.h"
#include "host/disc/layout/album.h"
#include "host/disc/lists/playlist.h"
#include "host/disc/plan/cue_sheet.h"
#include "host/disc/read_file.h"
#include "host/disc/tags/tags.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// One track to be: its file, where it was named (for messages), its titles.
struct Entry {
  std::string path;
  std::string where;
  TrackTitle fallback;                // from a playlist, else the file's name
  std::optional<Tags> tags;           // read once the file is known to play (a folder's: for its order)
  std::unique_ptr<AudioFile> opened;  // the file, where it was opened already
};

// The entries passed over, and why, in words a listener understands: said on stderr one
// line each when the rest plays; when nothing plays, the one error says it.
class Skipped {
 public:
  void Add(const std::string& where, const std::string& why) { lines_.push_back(Shown(where) + ": " + why); }
  // Says them, the disc being playable.
  void Say() const {
    for (const std::string& line : lines_) std::cerr << "cdaudio: " << line << " (skipped)\n";
  }
  // Nothing of `source` plays.
  [[noreturn]] void Fail(const std::string& source, const std::string& why) const {
    if (lines_.size() == 1) throw DiscError(lines_.front());
    DiscFail(source, why + (lines_.empty() ? ""
                                           : " (" + std::to_string(lines_.size()) +
                                                 " entries; the first: " + lines_.front() + ")"));
  }

 private:
  std::vector<std::string> lines_;
};

// Why a file cannot be opened as audio at all, or nothing when it may be: only regular
// files are opened, so a pipe, a device or a link to one never holds the player up.
std::optional<std::string> NotOpenable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return std::string(std::strerror(ENOENT));
  if (fs::is_directory(st)) return std::string("is a folder");
  if (!fs::is_regular_file(st)) return std::string("is not a regular file");
  if (fs::file_size(path, ec) == 0) return std::string("is empty");
  return std::nullopt;
}

// Opens the entries' files in order and lays them out as tracks, as many as a disc holds.
// An entry that does not play is passed over with one line; only a disc of none fails.
OpenedDisc LayOut(const std::string& source, std::vector<Entry> entries, Skipped& skipped) {
  std::vector<std::unique_ptr<AudioFile>> files;
  TrackLayout layout;
  std::vector<Entry*> kept;
  std::size_t left = 0;
  for (Entry& e : entries) {
    if (layout.full()) {
      ++left;
      continue;
    }
    std::unique_ptr<AudioFile> file = std::move(e.opened);
    if (!file) {
      if (const auto why = NotOpenable(e.path)) {
        skipped.Add(e.where, why->front() == 'i' ? *why : Shown(e.path) + ": " + *why);
        continue;
      }
      try {
        file = OpenSoundFile(e.path, e.where);
      } catch (const DiscError&) {
        file = nullptr;
      }
    }
    if (!file) {
      skipped.Add(e.where, "not an audio file the player can decode");
      continue;
    }
    const TrackLayout::Placed placed = layout.Place(file->frames());
    if (placed == TrackLayout::Placed::Full) {
      ++left;
      continue;
    }
    if (placed == TrackLayout::Placed::Cut) {
      std::cerr << "cdaudio: " << Shown(e.path) << ": only its first 79:58 fit on a disc\n";
    }
    files.push_back(std::move(file));
    if (!e.tags) e.tags = ReadTags(e.path);
    kept.push_back(&e);
  }
  if (files.empty()) skipped.Fail(source, "holds no audio the player can play");
  skipped.Say();
  if (left > 0) {
    std::cerr << "cdaudio: " << Shown(source) << ": " << left << (left == 1 ? " track" : " tracks")
              << " left out: a disc holds at most 99 tracks and 79:59:74\n";
  }

  OpenedDisc opened;
  std::vector<Tags> tags;
  std::vector<TrackTitle> fallbacks;
  for (const Entry* e : kept) {
    opened.files.push_back(e->path);
    tags.push_back(*e->tags);
    fallbacks.push_back(e->fallback);
  }
  opened.titles = TitlesFromTags(tags, fallbacks);
  opened.disc = MakeFilesDisc(std::move(layout).Finish(), std::move(files));
  return opened;
}

Entry EntryFor(const std::string& path, const std::string& where) {
  return Entry{path, where, {TitleText(fs::path(path).stem().string()), {}}, std::nullopt, nullptr};
}

// As their tags and names order them (a file not opened as untagged).
bool EntryPlaysBefore(const Entry& a, const Entry& b) {
  return PlaysBefore(a.tags.value_or(Tags{}), fs::path(a.path).filename().string(), b.tags.value_or(Tags{}),
                     fs::path(b.path).filename().string());
}

// A folder's audio files, in the order they play; its sheets; its subfolders.
struct FolderContents {
  std::vector<Entry> audio;
  std::vector<fs::path> sheets;
  std::vector<fs::path> folders;
};

FolderContents ReadFolder(const std::string& path) {
  FolderContents contents;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) DiscFail(path, ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path p = it->path();
    const std::string name = p.filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code entryError;  // each entry's own: a dangling link fails only itself
    const fs::file_status st = fs::status(p, entryError);
    if (entryError) continue;
    if (fs::is_directory(st)) {
      contents.folders.push_back(p);
      continue;
    }
    if (!fs::is_regular_file(st)) continue;
    const std::string ext = Extension(p);
    if (ext == "cue") contents.sheets.push_back(p);
    if (!SkippedExtension(ext)) contents.audio.push_back(EntryFor(p.string(), p.string()));
  }
  std::sort(contents.folders.begin(), contents.folders.end(), [](const fs::path& a, const fs::path& b) {
    return NaturalLess(a.filename().string(), b.filename().string());
  });
  return contents;
}

}  // namespace

OpenedDisc OpenAudioFileDisc(const std::string& path, std::unique_ptr<AudioFile> opened) {
  if (!opened) {
    if (const auto why = NotOpenable(path)) DiscFail(path, *why);
    opened = OpenSoundFile(path, path);
    if (!opened) DiscFail(path, "is not an audio file the player can decode");
  }
  std::vector<Entry> one;
  one.push_back(EntryFor(path, path));
  one.front().opened = std::move(opened);  // opened once: decoding a file's length is not free
  Skipped skipped;
  return LayOut(path, std::move(one), skipped);
}

OpenedDisc OpenRawAudioDisc(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) DiscFail(path, ec.message());
  if (size == 0 || size % platform::kSectorBytes != 0) {
    DiscFail(path, "is " + std::to_string(size) +
                       " bytes, not whole 2352-byte CD sectors: neither raw CD audio nor an image with its sheet");
  }
  std::vector<std::unique_ptr<AudioFile>> files;
  files.push_back(OpenAudioFile(path, "BINARY", path));
  FilesLayout layout;
  const std::uint32_t frames = std::min(files.front()->frames(), kDiscEnd - platform::kProgramAreaStart);
  layout.toc.firstTrack = layout.toc.lastTrack = 1;
  layout.toc.tracks[0].start = layout.toc.tracks[0].pregap = platform::kProgramAreaStart;
  layout.toc.leadOut = platform::kProgramAreaStart + frames;
  layout.segments.push_back(Segment{platform::kProgramAreaStart, frames, 0, 0});
  OpenedDisc opened;
  opened.titles.tracks.push_back({TitleText(fs::path(path).stem().string()), {}});
  opened.files.push_back(path);
  opened.disc = MakeFilesDisc(std::move(layout), std::move(files));
  return opened;
}

std::vector<std::string> FoldersOf(const std::string& path) {
  std::vector<std::string> folders;
  const FolderContents contents = ReadFolder(path);
  if (!contents.audio.empty() || !contents.sheets.empty()) return folders;
  for (const fs::path& p : contents.folders) folders.push_back(p.string());
  return folders;
}

std::vector<unsigned> DiscNumbersOf(const std::string& path) {
  const FolderContents contents = ReadFolder(path);
  std::set<unsigned> discs;
  for (const Entry& e : contents.audio) {
    if (NotOpenable(e.path)) continue;
    const Tags tags = ReadTags(e.path);
    if (tags.disc == 0) return {};
    discs.insert(tags.disc);
  }
  if (discs.size() < 2 || !contents.sheets.empty()) return {};
  return {discs.begin(), discs.end()};
}

OpenedDisc OpenFolder(const std::string& path, bool verbose, unsigned disc) {
  FolderContents contents = ReadFolder(path);
  if (disc != 0) {
    std::vector<Entry> ofDisc;
    for (Entry& e : contents.audio) {
      if (NotOpenable(e.path)) continue;
      e.tags = ReadTags(e.path);
      if (e.tags->disc == disc) ofDisc.push_back(std::move(e));
    }
    contents.audio = std::move(ofDisc);
    contents.sheets.clear();
  }
  if (contents.sheets.size() == 1) {
    // A rip's sheet; but a sheet left over from an image whose files are gone, beside
    // good track files, gives way to them.
    try {
      return OpenCueSheet(contents.sheets.front().string(), verbose);
    } catch (const DiscError& e) {
      if (contents.audio.empty()) throw;
      std::cerr << "cdaudio: " << Shown(e.what()) << "; the folder's audio files play instead\n";
    }
  }
  for (Entry& e : contents.audio) {
    if (!e.tags && !NotOpenable(e.path)) e.tags = ReadTags(e.path);
  }
  std::stable_sort(contents.audio.begin(), contents.audio.end(), EntryPlaysBefore);
  Skipped skipped;
  return LayOut(disc == 0 ? path : path + " (disc " + std::to_string(disc) + ")", std::move(contents.audio), skipped);
}

namespace {

// What reading a playlist (and the playlists and folders it names) has gathered. The work
// is bounded however the playlists are made: kMostPlaylistEntries entries looked at in
// all (a folder's files one by one, however often it is named), kMostPlaylistBytes of
// playlist text read in all; each playlist read once, each folder read once.
struct PlaylistReading {
  std::vector<Entry> entries;
  Skipped skipped;
  std::set<std::string> read;  // playlists, by their real path
  std::map<std::string, std::vector<Entry>> folders;
  std::size_t looked = 0;  // entries looked at
  std::size_t bytes = 0;   // of playlist text read
  bool cut = false;        // something was left unread
  // Whether one more entry may be looked at.
  bool More() {
    if (looked < kMostPlaylistEntries) {
      ++looked;
      return true;
    }
    cut = true;
    return false;
  }
};

// A copy of an entry not yet opened (a folder's file, named again).
Entry Unopened(const Entry& e) { return Entry{e.path, e.where, e.fallback, e.tags, nullptr}; }

// A folder's audio files in the order they play, read the first time it is named.
const std::vector<Entry>& FolderEntries(const std::string& file, PlaylistReading& r) {
  std::error_code ec;
  const std::string key = fs::weakly_canonical(file, ec).string();
  const auto known = r.folders.find(key);
  if (known != r.folders.end()) return known->second;
  FolderContents contents = ReadFolder(file);
  for (Entry& e : contents.audio) {
    if (!NotOpenable(e.path)) e.tags = ReadTags(e.path);
  }
  std::stable_sort(contents.audio.begin(), contents.audio.end(), EntryPlaysBefore);
  return r.folders.emplace(key, std::move(contents.audio)).first->second;
}

// A playlist's entries as tracks: local files found as the playlist names them (from its
// folder; in the playlist's charset too), folders as their files, other playlists as
// their entries, each playlist read once however often it is named.
void AddPlaylist(const std::string& path, PlaylistReading& r, int depth) {
  std::error_code ec;
  r.read.insert(fs::weakly_canonical(path, ec).string());
  if (r.bytes >= kMostPlaylistBytes) {
    r.cut = true;
    return;
  }
  const std::string bytes = ReadImageFile(path, kMostPlaylistBytes - r.bytes);
  r.bytes += bytes.size();
  if (r.bytes >= kMostPlaylistBytes) r.cut = true;
  const std::string charset = CharsetOf(WithoutByteOrderMark(bytes));
  const std::string text = ToUtf8(WithoutByteOrderMark(bytes), charset);
  const fs::path dir = fs::path(path).parent_path();
  const std::vector<PlaylistEntry> listed = ReadPlaylist(text);
  // A playlist in another charset names files by its own bytes, or by the same names as
  // a copy to this system converted them: both are tried.
  const std::vector<PlaylistEntry> asBytes =
      charset == "UTF-8" ? std::vector<PlaylistEntry>{} : ReadPlaylist(WithoutByteOrderMark(bytes));
  if (listed.size() >= kMostPlaylistEntries) r.cut = true;
  for (std::size_t i = 0; i < listed.size() && r.More(); ++i) {
    const PlaylistEntry& pe = listed[i];
    const std::string where = path + ":" + std::to_string(pe.line);
    if (pe.url) {
      r.skipped.Add(where, Shown(pe.location) + ": an address on a network, not a local file");
      continue;
    }
    if (pe.location.find('\0') != std::string::npos) {
      r.skipped.Add(where, "the entry holds a NUL byte");
      continue;
    }
    LocatedFile located = LocateFile(dir, pe.location, CaseFallback::No);
    if (!located.found && asBytes.size() == listed.size()) {
      const LocatedFile byBytes = LocateFile(dir, asBytes[i].location, CaseFallback::No);
      if (byBytes.found) located = byBytes;
    }
    const std::string file = located.path.string();
    if (!located.found) {
      r.skipped.Add(where, Shown(file) + ": " + std::strerror(ENOENT));
      continue;
    }
    if (fs::is_directory(located.path, ec)) {
      const std::vector<Entry>& files = FolderEntries(file, r);
      --r.looked;  // the folder is its files
      for (std::size_t f = 0; f < files.size() && r.More(); ++f) r.entries.push_back(Unopened(files[f]));
      continue;
    }
    const std::string ext = Extension(located.path);
    if (IsPlaylistExtension(ext)) {
      if (r.read.count(fs::weakly_canonical(located.path, ec).string()) != 0 || depth >= 8) {
        r.skipped.Add(where, Shown(file) + ": a playlist read already");
      } else {
        AddPlaylist(file, r, depth + 1);
      }
      continue;
    }
    Entry e = EntryFor(file, where);
    if (!pe.title.title.empty()) e.fallback = pe.title;
    r.entries.push_back(std::move(e));
  }
}

}  // namespace

OpenedDisc OpenPlaylist(const std::string& path) {
  PlaylistReading r;
  AddPlaylist(path, r, 0);
  if (r.entries.empty()) r.skipped.Fail(path, "names no files the player can play");
  if (r.cut) {
    std::cerr << "cdaudio: " << Shown(path) << ": entries past the first " << kMostPlaylistEntries << " (or past "
              << (kMostPlaylistBytes >> 20) << " MB of playlists) are not read\n";
  }
  OpenedDisc opened = LayOut(path, std::move(r.entries), r.skipped);
  opened.files.push_back(path);
  return opened;
}

}  // namespace host
