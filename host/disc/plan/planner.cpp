#include "host/disc/plan/planner.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/charset/charset.h"
#include "host/disc/layout/album.h"
#include "host/disc/lists/playlist.h"
#include "host/disc/sheets/cue_layout.h"

namespace host {
namespace {

namespace fs = std::filesystem;  // paths joined and taken apart, never looked up

constexpr const char* kMissing = "No such file or directory";

std::string Joined(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }
std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// One track to be: its file, where it was named (for messages), its titles.
struct Entry {
  std::string path;
  std::string where;
  TrackTitle fallback;           // from a playlist, else the file's name
  bool listed = false;           // the fallback is a playlist's title
  std::optional<Tags> tags;      // read once the file is known to play (a folder's: for its order)
  std::optional<FileStat> stat;  // what the file is, once looked at
};

Entry EntryFor(const std::string& path, const std::string& where, std::optional<FileStat> stat = std::nullopt) {
  return Entry{path, where, {TitleText(fs::path(path).stem().string()), {}}, false, std::nullopt, stat};
}

// The entries passed over, and why, in words a listener understands: said one line each
// when the rest plays; when nothing plays, the one error says it.
class Skipped {
 public:
  void Add(const std::string& where, const std::string& why) { lines_.push_back(Shown(where) + ": " + why); }
  // Says them, the disc being playable.
  void Say(MusicFiles& files) const {
    for (const std::string& line : lines_) files.Say("cdaudio: " + line + " (skipped)");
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
std::optional<std::string> NotOpenable(const FileStat& st) {
  switch (st.kind) {
    case FileStat::Kind::Missing: return std::string(kMissing);
    case FileStat::Kind::Folder: return std::string("is a folder");
    case FileStat::Kind::Other: return std::string("is not a regular file");
    case FileStat::Kind::File: break;
  }
  if (st.size == 0) return std::string("is empty");
  return std::nullopt;
}

std::optional<std::string> NotOpenable(MusicFiles& files, const std::string& path) {
  return NotOpenable(files.Stat(path));
}

// An entry's file looked at once, however often the plan asks.
std::optional<std::string> NotOpenable(MusicFiles& files, Entry& e) {
  if (!e.stat) e.stat = files.Stat(e.path);
  return NotOpenable(*e.stat);
}

// The tags of the entries that may be opened and are not read yet, asked together.
void ReadTagsOf(MusicFiles& files, std::span<Entry* const> entries) {
  std::vector<Entry*> wanted;
  std::vector<std::string> paths;
  for (Entry* e : entries) {
    if (e->tags || NotOpenable(files, *e)) continue;
    wanted.push_back(e);
    paths.push_back(e->path);
  }
  if (paths.empty()) return;
  std::vector<Tags> tags = files.TagsOf(paths);
  for (std::size_t i = 0; i < wanted.size() && i < tags.size(); ++i) wanted[i]->tags = std::move(tags[i]);
}

void ReadTagsOf(MusicFiles& files, std::vector<Entry>& entries) {
  std::vector<Entry*> all;
  for (Entry& e : entries) all.push_back(&e);
  ReadTagsOf(files, all);
}

// The disc's files each once, and the layout's segments pointing into that list.
void KeepEachFileOnce(DiscPlan& plan, const std::vector<std::string>& paths) {
  std::vector<int> indexOf;
  for (const std::string& p : paths) {
    auto at = std::find(plan.files.begin(), plan.files.end(), p);
    if (at == plan.files.end()) at = plan.files.insert(plan.files.end(), p);
    indexOf.push_back(static_cast<int>(at - plan.files.begin()));
  }
  for (Segment& s : plan.layout.segments) {
    if (s.file >= 0) s.file = indexOf[static_cast<std::size_t>(s.file)];
  }
}

// Lays the entries' files out as tracks in order, as many as a disc holds. An entry that
// does not play is passed over with one line; only a disc of none fails. The lengths of
// as many files as may still fit are announced together.
DiscPlan LayOut(MusicFiles& files, const std::string& source, std::vector<Entry>& entries, Skipped& skipped) {
  TrackLayout layout;
  std::vector<Entry*> kept;
  std::size_t left = 0;
  std::size_t announced = 0;  // entries up to here have been announced
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    if (layout.full()) {
      ++left;
      continue;
    }
    if (i == announced) {
      std::vector<std::string> coming;
      for (; announced < entries.size() && coming.size() < kMostTracks - layout.tracks(); ++announced) {
        if (!NotOpenable(files, entries[announced])) coming.push_back(entries[announced].path);
      }
      files.Coming(coming);
    }
    if (const auto why = NotOpenable(files, e)) {
      skipped.Add(e.where, why->front() == 'i' ? *why : Shown(e.path) + ": " + *why);
      continue;
    }
    std::optional<std::uint32_t> frames;
    try {
      frames = files.SoundLength(e.path, e.where);
    } catch (const DiscError&) {
      frames = std::nullopt;
    }
    if (!frames) {
      skipped.Add(e.where, "not an audio file the player can decode");
      continue;
    }
    const TrackLayout::Placed placed = layout.Place(*frames);
    if (placed == TrackLayout::Placed::Full) {
      ++left;
      continue;
    }
    if (placed == TrackLayout::Placed::Cut) {
      files.Say("cdaudio: " + Shown(e.path) + ": only its first 79:58 fit on a disc");
    }
    kept.push_back(&e);
  }
  if (kept.empty()) skipped.Fail(source, "holds no audio the player can play");
  skipped.Say(files);
  if (left > 0) {
    files.Say("cdaudio: " + Shown(source) + ": " + std::to_string(left) + (left == 1 ? " track" : " tracks") +
              " left out: a disc holds at most 99 tracks and 79:59:74");
  }

  ReadTagsOf(files, kept);
  DiscPlan plan;
  std::vector<Tags> tags;
  std::vector<TrackTitle> fallbacks;
  std::vector<std::string> paths;
  for (const Entry* e : kept) {
    plan.read.push_back(e->path);
    paths.push_back(e->path);
    tags.push_back(e->tags.value_or(Tags{}));
    fallbacks.push_back(e->fallback);
  }
  plan.titles = TitlesFromTags(tags, fallbacks);
  // Named by nothing but the files' names: no tag and no playlist gave a title.
  const auto said = [](const Tags& t) {
    return !t.title.title.empty() || !t.title.performer.empty() || !t.album.empty() || !t.albumPerformer.empty();
  };
  plan.titles.namesOnly = std::none_of(tags.begin(), tags.end(), said) &&
                          std::none_of(kept.begin(), kept.end(), [](const Entry* e) { return e->listed; });
  plan.layout = std::move(layout).Finish();
  plan.source = source;
  KeepEachFileOnce(plan, paths);
  return plan;
}

// As their tags and names order them (a file not opened as untagged).
bool EntryPlaysBefore(const Entry& a, const Entry& b) {
  return PlaysBefore(a.tags.value_or(Tags{}), FileNameOf(a.path), b.tags.value_or(Tags{}), FileNameOf(b.path));
}

// A folder's audio files, in the order the folder lists them; its sheets; its subfolders.
struct FolderContents {
  std::vector<Entry> audio;
  std::vector<std::string> sheets;
  std::vector<std::string> folders;
};

FolderContents ReadFolder(MusicFiles& files, const std::string& path) {
  FolderContents contents;
  std::vector<std::pair<std::string, std::string>> folders;  // name, path: sorted by name
  for (const std::string& name : files.List(path)) {
    if (name.empty() || name.front() == '.') continue;
    std::string p = Joined(path, name);
    const FileStat st = files.Stat(p);  // each entry's own: a dangling link fails only itself
    if (st.kind == FileStat::Kind::Folder) {
      folders.emplace_back(name, std::move(p));
      continue;
    }
    if (st.kind != FileStat::Kind::File) continue;
    const std::string ext = ExtensionOf(name);
    if (ext == "cue") contents.sheets.push_back(p);
    if (!SkippedExtension(ext)) contents.audio.push_back(EntryFor(p, p, st));
  }
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return NaturalLess(a.first, b.first); });
  for (auto& f : folders) contents.folders.push_back(std::move(f.second));
  return contents;
}

// The file a FILE line names, relative to the sheet's folder, found as LocateFile finds
// it (a sheet made on Windows, or on a file system that ignores case); else the one file
// of the same name with another audio extension (a re-encode leaves the sheet naming
// Album.wav beside Album.flac). Fails as a missing file when none fits, or two or more do.
std::string FindSheetFile(MusicFiles& files, const std::string& dir, const std::string& name,
                          const std::string& where) {
  LocatedFile located = LocateFile(files, dir, name, CaseFallback::Yes);
  if (!located.found) {
    std::vector<fs::path> others;
    for (const std::string_view ext : kReencodedExtensions) {
      fs::path other = located.path;
      std::string dotted(1, '.');  // (built up, not by operator+: GCC 12's -O3 misreads that)
      dotted.append(ext);
      other.replace_extension(dotted);
      if (other != located.path && files.Stat(other.string()).kind == FileStat::Kind::File) others.push_back(other);
    }
    if (others.size() == 1) located = LocatedFile{others.front(), true};
  }
  if (!located.found) {
    const std::size_t n = located.caseMatches;
    DiscFail(where, located.path.string() + ": " + kMissing +
                        (n == 0 ? "" : " (" + std::to_string(n) + " files differ from it only in case)"));
  }
  if (files.Stat(located.path.string()).kind != FileStat::Kind::File) {
    DiscFail(where, located.path.string() + " is not a regular file (a pipe or a device?)");
  }
  return located.path.string();
}

}  // namespace

bool IsMusicName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  const std::string ext = ExtensionOf(name);
  return ext == "cue" || !SkippedExtension(ext);
}

LocatedFile LocateFile(MusicFiles& files, const std::string& dir, std::string_view name, CaseFallback fallback) {
  const auto within = [&](std::string_view n) {
    return !n.empty() && n.front() == '/' ? fs::path(n) : fs::path(dir) / fs::path(n);
  };
  const auto exists = [&](const fs::path& p) { return files.Stat(p.string()).kind != FileStat::Kind::Missing; };
  LocatedFile located{within(name)};
  if (name.empty()) return located;
  if (exists(located.path)) {
    located.found = true;
    return located;
  }
  std::string slashed(name);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (exists(within(slashed))) return LocatedFile{within(slashed), true};
  if (fallback == CaseFallback::No) return located;
  fs::path at = slashed.front() == '/' ? fs::path("/") : fs::path(dir);
  for (const fs::path& part : fs::path(slashed).relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || exists(at / part)) {
      at /= part;
      continue;
    }
    std::vector<fs::path> matches;
    std::vector<std::string> names;
    try {
      names = files.List(at.string());
    } catch (const DiscError&) {
      names.clear();  // a folder that cannot be read holds no match
    }
    for (const std::string& n : names) {
      if (SameIgnoringCase(n, part.string())) matches.push_back(at / n);
    }
    if (matches.size() != 1) {
      located.caseMatches = matches.size();
      return located;
    }
    at = matches.front();
  }
  return LocatedFile{at, true};
}

DiscPlan PlanAudioFile(MusicFiles& files, const std::string& path) {
  if (const auto why = NotOpenable(files, path)) DiscFail(path, *why);
  std::optional<std::uint32_t> frames = files.SoundLength(path, path);
  if (!frames) DiscFail(path, "is not an audio file the player can decode");
  std::vector<Entry> one{EntryFor(path, path)};
  Skipped skipped;
  return LayOut(files, path, one, skipped);
}

DiscPlan PlanSheet(MusicFiles& files, const std::string& path, bool verbose) {
  const std::string text = files.Text(path, std::string::npos);
  if (text.empty()) DiscFail(path, "is empty");
  const SheetLines lines = ReadSheetLines(path, text);
  if (!files.SheetAgrees(lines)) DiscFail(path, "does not parse as a CUE sheet");

  // Each FILE, found as the sheet names it, its length taken once however often it is named.
  std::map<std::string, int> found;  // by path: the file's index
  std::vector<std::string> paths;
  std::vector<std::uint32_t> lengths;
  std::vector<int> fileOf;
  std::vector<std::uint32_t> fileFrames;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  for (const SheetLines::File& f : lines.files) {
    const std::string where = path + ":" + std::to_string(f.line);
    const std::string full = FindSheetFile(files, dir, f.name, where);
    if (verbose && full != (f.name.front() == '/' ? f.name : dir + "/" + f.name)) {
      files.Say("cdaudio: " + Shown(where) + ": \"" + Shown(f.name) + "\" is read from " + Shown(full));
    }
    const auto [it, added] = found.emplace(full, static_cast<int>(paths.size()));
    if (added) {
      lengths.push_back(files.SheetFileLength(full, f.type, where));
      paths.push_back(full);
    }
    fileOf.push_back(it->second);
    fileFrames.push_back(lengths[static_cast<std::size_t>(it->second)]);
  }
  DiscPlan plan;
  plan.layout = LayOutSheet(path, lines, fileFrames);
  for (Segment& s : plan.layout.segments) {
    if (s.file >= 0) s.file = fileOf[static_cast<std::size_t>(s.file)];
  }
  plan.files = std::move(paths);
  plan.source = path;
  plan.read.push_back(path);
  for (const auto& [file, index] : found) plan.read.push_back(file);
  plan.titles.album = lines.album.title;
  plan.titles.performer = lines.album.performer;
  for (const SheetLines::Track& t : lines.tracks) plan.titles.tracks.push_back(t.title);
  plan.titles.catalog = lines.catalog;
  for (const SheetLines::Track& t : lines.tracks) {
    // The album's gain, given once at the sheet's top, is every track's.
    GainTags gain = t.gain;
    if (!gain.albumGain) gain.albumGain = lines.gain.albumGain;
    if (!gain.albumPeak) gain.albumPeak = lines.gain.albumPeak;
    plan.titles.codes.push_back({t.isrc, t.preEmphasis, gain});
  }
  return plan;
}

std::vector<std::string> FoldersOf(MusicFiles& files, const std::string& path) {
  FolderContents contents = ReadFolder(files, path);
  if (!contents.audio.empty() || !contents.sheets.empty()) return {};
  return std::move(contents.folders);
}

std::vector<unsigned> DiscNumbersOf(MusicFiles& files, const std::string& path) {
  FolderContents contents = ReadFolder(files, path);
  ReadTagsOf(files, contents.audio);
  std::set<unsigned> discs;
  for (const Entry& e : contents.audio) {
    if (!e.tags) continue;
    if (e.tags->disc == 0) return {};
    discs.insert(e.tags->disc);
  }
  if (discs.size() < 2 || !contents.sheets.empty()) return {};
  return {discs.begin(), discs.end()};
}

DiscPlan PlanFolder(MusicFiles& files, const std::string& path, bool verbose, unsigned disc, const std::string& shown) {
  FolderContents contents = ReadFolder(files, path);
  if (disc != 0) {
    ReadTagsOf(files, contents.audio);
    std::erase_if(contents.audio, [&](const Entry& e) { return !e.tags || e.tags->disc != disc; });
    contents.sheets.clear();
  }
  if (contents.sheets.size() == 1) {
    // A rip's sheet; but a sheet left over from an image whose files are gone, beside
    // good track files, gives way to them.
    try {
      return PlanSheet(files, contents.sheets.front(), verbose);
    } catch (const DiscError& e) {
      if (contents.audio.empty()) throw;
      files.Say("cdaudio: " + Shown(e.what()) + "; the folder's audio files play instead");
    }
  }
  ReadTagsOf(files, contents.audio);
  std::stable_sort(contents.audio.begin(), contents.audio.end(), EntryPlaysBefore);
  const std::string source = shown.empty() ? path : shown;
  Skipped skipped;
  return LayOut(files, disc == 0 ? source : source + " (disc " + std::to_string(disc) + ")", contents.audio, skipped);
}

namespace {

// What reading a playlist (and the playlists and folders it names) has gathered. The work
// is bounded however the playlists are made: kMostPlaylistEntries entries looked at in
// all (a folder's files one by one, however often it is named), kMostPlaylistBytes of
// playlist text read in all; each playlist read once, each folder read once.
struct PlaylistReading {
  std::vector<Entry> entries;
  Skipped skipped;
  std::set<std::string> read;  // playlists, by their identity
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

// A folder's audio files in the order they play, read the first time it is named.
const std::vector<Entry>& FolderEntries(MusicFiles& files, const std::string& folder, PlaylistReading& r) {
  const std::string key = files.Identity(folder);
  const auto known = r.folders.find(key);
  if (known != r.folders.end()) return known->second;
  FolderContents contents = ReadFolder(files, folder);
  ReadTagsOf(files, contents.audio);
  std::stable_sort(contents.audio.begin(), contents.audio.end(), EntryPlaysBefore);
  return r.folders.emplace(key, std::move(contents.audio)).first->second;
}

// A playlist's entries as tracks: local files found as the playlist names them (from its
// folder; in the playlist's charset too), folders as their files, other playlists as
// their entries, each playlist read once however often it is named.
void AddPlaylist(MusicFiles& files, const std::string& path, PlaylistReading& r, int depth) {
  r.read.insert(files.Identity(path));
  if (r.bytes >= kMostPlaylistBytes) {
    r.cut = true;
    return;
  }
  const std::string bytes = files.Text(path, kMostPlaylistBytes - r.bytes);
  r.bytes += bytes.size();
  if (r.bytes >= kMostPlaylistBytes) r.cut = true;
  const std::string charset = CharsetOf(WithoutByteOrderMark(bytes));
  const std::string text = ToUtf8(WithoutByteOrderMark(bytes), charset);
  const std::string dir = fs::path(path).parent_path().string();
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
    LocatedFile located = LocateFile(files, dir, pe.location, CaseFallback::No);
    if (!located.found && asBytes.size() == listed.size()) {
      const LocatedFile byBytes = LocateFile(files, dir, asBytes[i].location, CaseFallback::No);
      if (byBytes.found) located = byBytes;
    }
    const std::string file = located.path.string();
    if (!located.found) {
      r.skipped.Add(where, Shown(file) + ": " + kMissing);
      continue;
    }
    if (files.Stat(file).kind == FileStat::Kind::Folder) {
      const std::vector<Entry>& inFolder = FolderEntries(files, file, r);
      --r.looked;  // the folder is its files
      for (std::size_t f = 0; f < inFolder.size() && r.More(); ++f) r.entries.push_back(inFolder[f]);
      continue;
    }
    if (IsPlaylistExtension(Extension(located.path))) {
      if (r.read.count(files.Identity(file)) != 0 || depth >= 8) {
        r.skipped.Add(where, Shown(file) + ": a playlist read already");
      } else {
        AddPlaylist(files, file, r, depth + 1);
      }
      continue;
    }
    Entry e = EntryFor(file, where);
    if (!pe.title.title.empty()) {
      e.fallback = pe.title;
      e.listed = true;
    }
    r.entries.push_back(std::move(e));
  }
}

}  // namespace

DiscPlan PlanPlaylist(MusicFiles& files, const std::string& path) {
  PlaylistReading r;
  AddPlaylist(files, path, r, 0);
  if (r.entries.empty()) r.skipped.Fail(path, "names no files the player can play");
  if (r.cut) {
    files.Say("cdaudio: " + Shown(path) + ": entries past the first " + std::to_string(kMostPlaylistEntries) +
              " (or past " + std::to_string(kMostPlaylistBytes >> 20) + " MB of playlists) are not read");
  }
  DiscPlan plan = LayOut(files, path, r.entries, r.skipped);
  plan.read.push_back(path);
  plan.source = path;
  return plan;
}

}  // namespace host
