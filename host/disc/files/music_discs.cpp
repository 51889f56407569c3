/*
 * Turns one audio file, a raw sector file, a folder or an M3U playlist into an OpenedDisc. The
 * folder and playlist paths build a list of Entry values (file, place named in messages, tags,
 * fallback title). LayOut then opens each in order and places it straight after the one before,
 * from the program area's start. It stops at 99 tracks or at the disc's end, and picks the album
 * and track titles. The raw path builds its one-track layout itself, and a folder with exactly one
 * CUE sheet goes to OpenCueSheet instead.
 */
#include "host/disc/files/music_discs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/files/audio_file.h"
#include "host/disc/files/cue_sheet.h"
#include "host/disc/files/files_disc.h"
#include "host/disc/files/tags.h"
#include "host/disc/read_file.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The last frame a disc can hold is 79:59:74.
constexpr std::uint32_t kDiscEnd = 80 * platform::kFramesPerMinute;
// Track numbers run from 1 to 99; LayOut counts any entry past this many as left out.
constexpr std::size_t kMaxTracks = 99;

// Names a folder holds beside its music: pictures, logs, playlists, checksums.
bool SkippedExtension(const std::string& ext) {
  // Files with these extensions never become tracks; OpenFolder also collects a .cue separately
  // before this filter drops it.
  static const std::set<std::string> kSkipped = {
      "jpg", "jpeg", "png", "gif", "bmp",     "webp", "tif", "tiff", "ico", "log", "txt", "nfo", "md",  "pdf",
      "m3u", "m3u8", "pls", "cue", "accurip", "sfv",  "md5", "ffp",  "st5", "db",  "ini", "url", "xml", "json"};
  return kSkipped.count(ext) != 0;
}

// One track to be: its file, where it was named (for messages), its titles.
struct Entry {
  std::string path;
  std::string where;
  Tags tags;
  TrackTitle fallback;  // from a playlist's #EXTINF, else the file's name
};

// Opens the entries' files in order and lays them out as tracks, as many as a disc holds.
OpenedDisc LayOut(const std::string& source, std::vector<Entry> entries, bool skipUndecodable) {
  std::vector<std::unique_ptr<AudioFile>> files;
  FilesLayout layout;
  platform::DiscToc& toc = layout.toc;
  std::vector<const Entry*> kept;
  // The next free frame: each track starts here, and once the loop ends it is the lead-out.
  std::uint32_t at = platform::kProgramAreaStart;
  std::size_t left = 0;
  bool full = false;  // once a track does not fit, none after it goes on
  for (const Entry& e : entries) {
    // Entries past the 99th track, or after the first one that overflowed, are not opened; they
    // are only counted for the warning.
    if (full || files.size() == kMaxTracks) {
      ++left;
      continue;
    }
    std::unique_ptr<AudioFile> file = OpenSoundFile(e.path, e.where);
    if (!file) {
      // Only a folder skips: a file whose extension does not claim audio is dropped silently, but
      // one that claims audio and fails to decode still fails.
      if (skipUndecodable && !IsAudioExtension(Extension(e.path))) continue;
      DiscFail(e.where, e.path + " is not audio libsndfile can decode");
    }
    std::uint32_t frames = file->frames();
    // Example: track 1 starts at frame 150 (00:02:00) and runs 180000 frames, and the disc ends at
    // 360000. A second file of 200000 frames ends past that, so it and every later entry are left
    // out.
    if (at + frames > kDiscEnd) {
      // Only the first track may be cut short; a later file that does not fit ends the disc
      // instead.
      if (!files.empty()) {
        ++left;
        full = true;
        continue;
      }
      frames = kDiscEnd - at;  // one file longer than a disc: what fits of it
      std::cerr << "cdaudio: " << e.path << ": only its first 79:58 fit on a disc\n";
    }
    // files.size() is the number of tracks placed so far, so it is this track's zero-based slot
    // and its segment's file index; with no gaps, pregap equals start.
    platform::TrackEntry& track = toc.tracks[files.size()];
    track.start = track.pregap = at;
    layout.segments.push_back(Segment{at, frames, static_cast<int>(files.size()), 0});
    at += frames;
    files.push_back(std::move(file));
    kept.push_back(&e);
  }
  // Reached when every entry was skipped as non-audio.
  if (files.empty()) DiscFail(source, "holds no audio");
  if (left > 0) {
    std::cerr << "cdaudio: " << source << ": " << left << (left == 1 ? " track" : " tracks")
              << " left out: a disc holds at most 99 tracks and 79:59:74\n";
  }
  toc.firstTrack = 1;
  toc.lastTrack = static_cast<std::uint8_t>(files.size());
  toc.leadOut = at;

  OpenedDisc opened;
  bool samePerformer = true;
  // The kept entries line up with files, so the titles and file names match the tracks one for
  // one.
  for (const Entry* e : kept) {
    opened.files.push_back(e->path);
    TrackTitle t = e->tags.title;
    // A track with no title tag takes the fallback's title, and the fallback's performer only if
    // the tag gave none.
    if (t.title.empty()) t = {e->fallback.title, t.performer.empty() ? e->fallback.performer : t.performer};
    // The album and album performer come from the first kept file whose tags have them.
    if (opened.titles.album.empty()) opened.titles.album = e->tags.album;
    if (opened.titles.performer.empty()) opened.titles.performer = e->tags.albumPerformer;
    // Each track's chosen performer is compared with the first file's artist tag. A first file
    // with no artist tag but a playlist performer therefore clears this flag.
    samePerformer = samePerformer && t.performer == kept.front()->tags.title.performer;
    opened.titles.tracks.push_back(t);
  }
  // With no album-artist tag, the first file's artist becomes the disc's performer only when every
  // track has that same performer.
  if (opened.titles.performer.empty() && samePerformer) opened.titles.performer = kept.front()->tags.title.performer;
  opened.disc = MakeFilesDisc(std::move(layout), std::move(files));
  return opened;
}

Entry EntryFor(const std::string& path, const std::string& where) {
  // The fallback title is the file's name without its extension and with no performer;
  // OpenPlaylist may replace it with an #EXTINF title.
  return Entry{path, where, ReadTags(path), {CleanText(fs::path(path).stem().string()), {}}};
}

}  // namespace

bool IsAudioExtension(const std::string& ext) {
  static const std::set<std::string> kAudio = {"wav",  "wave", "flac", "mp3", "ogg", "oga", "opus", "aif", "aiff",
                                               "aifc", "au",   "snd",  "w64", "caf", "wv",  "mp2",  "m4a", "aac"};
  return kAudio.count(ext) != 0;
}

// The file is its own place in messages, and nothing is skipped, so a file libsndfile cannot
// decode fails.
OpenedDisc OpenAudioFileDisc(const std::string& path) {
  std::vector<Entry> one{EntryFor(path, path)};
  return LayOut(path, std::move(one), false);
}

OpenedDisc OpenRawAudioDisc(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) DiscFail(path, ec.message());
  // Only whole sectors are accepted, so the size alone shows that there are frames to read.
  if (size == 0 || size % platform::kSectorBytes != 0) {
    DiscFail(path, "is " + std::to_string(size) +
                       " bytes, not whole 2352-byte CD sectors: neither raw CD audio nor an image with its sheet");
  }
  std::vector<std::unique_ptr<AudioFile>> files;
  files.push_back(OpenAudioFile(path, "BINARY", path));
  FilesLayout layout;
  // Clamped so the lead-out never passes kDiscEnd; unlike in LayOut, no warning is printed when
  // the file is cut.
  const std::uint32_t frames = std::min(files.front()->frames(), kDiscEnd - platform::kProgramAreaStart);
  layout.toc.firstTrack = layout.toc.lastTrack = 1;
  layout.toc.tracks[0].start = layout.toc.tracks[0].pregap = platform::kProgramAreaStart;
  layout.toc.leadOut = platform::kProgramAreaStart + frames;
  layout.segments.push_back(Segment{platform::kProgramAreaStart, frames, 0, 0});
  OpenedDisc opened;
  opened.titles.tracks.push_back({CleanText(fs::path(path).stem().string()), {}});
  opened.files.push_back(path);
  opened.disc = MakeFilesDisc(std::move(layout), std::move(files));
  return opened;
}

OpenedDisc OpenFolder(const std::string& path, bool verbose) {
  std::error_code ec;
  std::vector<fs::path> sheets;
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(path, ec)) {
    const std::string name = entry.path().filename().string();
    // Dot-files and entries that are not regular files, such as subfolders, are skipped.
    if (name.empty() || name.front() == '.' || !entry.is_regular_file(ec)) continue;
    const std::string ext = Extension(entry.path());
    if (ext == "cue") sheets.push_back(entry.path());
    if (!SkippedExtension(ext)) names.push_back(entry.path());
  }
  if (ec) DiscFail(path, ec.message());
  // Exactly one sheet takes precedence over the audio files; with two or more, every sheet is
  // ignored and the remaining files become tracks.
  if (sheets.size() == 1) return OpenCueSheet(sheets.front().string(), verbose);
  std::vector<Entry> entries;
  for (const fs::path& p : names) entries.push_back(EntryFor(p.string(), p.string()));
  // Tagged tracks by their numbers, then the rest; by name where numbers are equal.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // An untagged file (number 0) maps to the largest unsigned value so it sorts after every
    // tagged one. Example: tags 2, 0 and 1 order as 1, 2, then the untagged file.
    const unsigned na = a.tags.number == 0 ? ~0u : a.tags.number, nb = b.tags.number == 0 ? ~0u : b.tags.number;
    if (na != nb) return na < nb;
    return NaturalLess(fs::path(a.path).filename().string(), fs::path(b.path).filename().string());
  });
  // Skipping is allowed here, because a folder may hold stray files whose extensions the skip list
  // does not know.
  return LayOut(path, std::move(entries), true);
}

OpenedDisc OpenPlaylist(const std::string& path) {
  const std::string text(WithoutByteOrderMark(ReadImageFile(path)));
  // A playlist that is not valid UTF-8 is read as Latin-1, and its #EXTINF texts are converted.
  const bool latin1 = !IsUtf8(text);
  const fs::path dir = fs::path(path).parent_path();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  std::optional<TrackTitle> info;
  std::vector<Entry> entries;
  while (std::getline(lines, line)) {
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.empty()) continue;
    const std::string where = path + ":" + std::to_string(number);
    if (line.front() == '#') {
      // #EXTINF:seconds,Performer - Title
      if (line.rfind("#EXTINF:", 0) == 0 && line.find(',') != std::string::npos) {
        const std::string shown =
            CleanText(latin1 ? Latin1ToUtf8(line.substr(line.find(',') + 1)) : line.substr(line.find(',') + 1));
        // Example: "#EXTINF:215,Band - Song" gives the performer "Band" and the title "Song";
        // without " - ", the whole text is the title.
        const std::size_t dash = shown.find(" - ");
        info = dash == std::string::npos ? TrackTitle{shown, {}}
                                         : TrackTitle{shown.substr(dash + 3), shown.substr(0, dash)};
      }
      continue;
    }
    std::string name = line;
    if (name.rfind("file://", 0) == 0) {
      std::string decoded;
      for (std::size_t i = 7; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
          decoded += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          decoded += name[i];
        }
      }
      name = decoded;
    } else if (name.find("://") != std::string::npos) {
      DiscFail(where, name + " is not a local file");
    }
    const LocatedFile located = LocateFile(dir, name, CaseFallback::No);
    const fs::path& file = located.path;
    std::error_code ec;
    if (!located.found) DiscFail(where, file.string() + ": " + std::strerror(ENOENT));
    if (fs::is_directory(file, ec)) DiscFail(where, file.string() + " is a directory");
    Entry e = EntryFor(file.string(), where);
    // An #EXTINF applies only to the next file line; the reset keeps it from reaching later
    // entries.
    if (info) e.fallback = *info;
    info.reset();
    entries.push_back(std::move(e));
  }
  if (entries.empty()) DiscFail(path, "names no files");
  // Nothing is skipped: every file a playlist names must decode.
  OpenedDisc opened = LayOut(path, std::move(entries), false);
  // The playlist is appended after the tracks' files, so opened.files holds one more name than
  // there are tracks.
  opened.files.push_back(path);
  return opened;
}

}  // namespace host
