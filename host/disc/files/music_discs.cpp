// Discs made of audio files as people keep them: one file, a folder, a playlist. The
// tracks follow one another as on a pressed disc: track 1 at 00:02:00, each as long as
// its file rounded up to whole frames, no gaps.
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "host/common/errors.h"
#include "host/common/titles.h"
#include "host/disc/image/audio_file.h"
#include "host/disc/image/disc_image.h"
#include "host/disc/image/files_disc.h"
#include "host/disc/image/read_ahead.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The last frame a disc can hold is 79:59:74.
constexpr std::uint32_t kDiscEnd = 80 * platform::kFramesPerMinute;
constexpr std::size_t kMaxTracks = 99;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Extension(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext.empty() ? ext : Lower(ext.substr(1));
}

// Names that are audio: one libsndfile cannot decode is an error, not something to skip.
bool AudioExtension(const std::string& ext) {
  static const std::set<std::string> kAudio = {"wav",  "wave", "flac", "mp3", "ogg", "oga", "opus", "aif", "aiff",
                                               "aifc", "au",   "snd",  "w64", "caf", "wv",  "mp2",  "m4a", "aac"};
  return kAudio.count(ext) != 0;
}

// Names a folder holds beside its music: pictures, logs, playlists, checksums.
bool SkippedExtension(const std::string& ext) {
  static const std::set<std::string> kSkipped = {
      "jpg", "jpeg", "png", "gif", "bmp",     "webp", "tif", "tiff", "ico", "log", "txt", "nfo", "md",  "pdf",
      "m3u", "m3u8", "pls", "cue", "accurip", "sfv",  "md5", "ffp",  "st5", "db",  "ini", "url", "xml", "json"};
  return kSkipped.count(ext) != 0;
}

// TagLib reports what it cannot parse on stderr; unreadable tags are no tags.
class QuietTagLib final : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

struct Tags {
  TrackTitle title;
  std::string album;
  std::string albumPerformer;
  unsigned number = 0;  // 0: none
};

Tags ReadTags(const std::string& path) {
  static QuietTagLib quiet;
  TagLib::setDebugListener(&quiet);
  Tags tags;
  const TagLib::FileRef ref(path.c_str(), false);
  if (ref.isNull() || ref.tag() == nullptr) return tags;
  const TagLib::Tag& tag = *ref.tag();
  const auto text = [](const TagLib::String& s) { return CleanText(s.to8Bit(true)); };
  tags.title = {text(tag.title()), text(tag.artist())};
  tags.album = text(tag.album());
  tags.number = tag.track();
  const TagLib::PropertyMap properties = ref.file()->properties();
  const auto albumArtist = properties.find("ALBUMARTIST");
  if (albumArtist != properties.end() && !albumArtist->second.isEmpty()) {
    tags.albumPerformer = text(albumArtist->second.front());
  }
  return tags;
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
  std::vector<Segment> segments;
  std::vector<const Entry*> kept;
  platform::DiscToc toc;
  std::uint32_t at = platform::kProgramAreaStart;
  std::size_t left = 0;
  bool full = false;  // once a track does not fit, none after it goes on
  for (const Entry& e : entries) {
    if (full || files.size() == kMaxTracks) {
      ++left;
      continue;
    }
    std::unique_ptr<AudioFile> file = OpenSoundFile(e.path, e.where);
    if (!file) {
      if (skipUndecodable && !AudioExtension(Extension(e.path))) continue;
      DiscFail(e.where, e.path + " is not audio libsndfile can decode");
    }
    std::uint32_t frames = file->frames();
    if (at + frames > kDiscEnd) {
      if (!files.empty()) {
        ++left;
        full = true;
        continue;
      }
      frames = kDiscEnd - at;  // one file longer than a disc: what fits of it
      std::cerr << "cdaudio: " << e.path << ": only its first 79:58 fit on a disc\n";
    }
    platform::TrackEntry& track = toc.tracks[files.size()];
    track.start = track.pregap = at;
    segments.push_back(Segment{at, frames, static_cast<int>(files.size()), 0});
    at += frames;
    files.push_back(std::move(file));
    kept.push_back(&e);
  }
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
  for (const Entry* e : kept) {
    TrackTitle t = e->tags.title;
    if (t.title.empty()) t = {e->fallback.title, t.performer.empty() ? e->fallback.performer : t.performer};
    if (opened.titles.album.empty()) opened.titles.album = e->tags.album;
    if (opened.titles.performer.empty()) opened.titles.performer = e->tags.albumPerformer;
    samePerformer = samePerformer && t.performer == kept.front()->tags.title.performer;
    opened.titles.tracks.push_back(t);
  }
  if (opened.titles.performer.empty() && samePerformer) opened.titles.performer = kept.front()->tags.title.performer;
  opened.disc =
      std::make_unique<ReadAheadDisc>(std::make_unique<FilesDisc>(toc, std::move(segments), std::move(files)));
  return opened;
}

Entry EntryFor(const std::string& path, const std::string& where) {
  return Entry{path, where, ReadTags(path), {CleanText(fs::path(path).stem().string()), {}}};
}

// Names in natural order: runs of digits by their value (2 before 10), the rest by
// letter, case aside.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
      x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
      y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = ie, j = je;
      continue;
    }
    const int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i, ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;
}

}  // namespace

OpenedDisc OpenAudioFileDisc(const std::string& path) {
  std::vector<Entry> one{EntryFor(path, path)};
  return LayOut(path, std::move(one), false);
}

OpenedDisc OpenFolder(const std::string& path, bool verbose) {
  std::error_code ec;
  std::vector<fs::path> sheets;
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(path, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.' || !entry.is_regular_file(ec)) continue;
    const std::string ext = Extension(entry.path());
    if (ext == "cue") sheets.push_back(entry.path());
    if (!SkippedExtension(ext)) names.push_back(entry.path());
  }
  if (ec) DiscFail(path, ec.message());
  if (sheets.size() == 1) return OpenCueSheet(sheets.front().string(), verbose);
  std::vector<Entry> entries;
  for (const fs::path& p : names) entries.push_back(EntryFor(p.string(), p.string()));
  // Tagged tracks by their numbers, then the rest; by name where numbers are equal.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const unsigned na = a.tags.number == 0 ? ~0u : a.tags.number, nb = b.tags.number == 0 ? ~0u : b.tags.number;
    if (na != nb) return na < nb;
    return NaturalLess(fs::path(a.path).filename().string(), fs::path(b.path).filename().string());
  });
  return LayOut(path, std::move(entries), true);
}

OpenedDisc OpenPlaylist(const std::string& path) {
  std::string text = ReadImageFile(path);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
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
    fs::path file = name.front() == '/' ? fs::path(name) : dir / name;
    std::error_code ec;
    if (!fs::exists(file, ec) && name.find('\\') != std::string::npos) {
      std::replace(name.begin(), name.end(), '\\', '/');  // a playlist written on Windows
      file = name.front() == '/' ? fs::path(name) : dir / name;
    }
    if (!fs::exists(file, ec)) DiscFail(where, file.string() + ": " + std::strerror(ENOENT));
    if (fs::is_directory(file, ec)) DiscFail(where, file.string() + " is a directory");
    Entry e = EntryFor(file.string(), where);
    if (info) e.fallback = *info;
    info.reset();
    entries.push_back(std::move(e));
  }
  if (entries.empty()) DiscFail(path, "names no files");
  return LayOut(path, std::move(entries), false);
}

OpenedDisc OpenDisc(const std::string& path, bool verbose) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) DiscFail(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return OpenFolder(path, verbose);
  const std::string ext = Extension(path);
  if (ext == "cue") return OpenCueSheet(path, verbose);
  if (ext == "m3u" || ext == "m3u8") return OpenPlaylist(path);
  if (AudioExtension(ext)) return OpenAudioFileDisc(path);
  // Whatever the name says, the content decides.
  std::string head = ReadImageFile(path, 4096);
  if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
  if (head.rfind("#EXTM3U", 0) == 0) return OpenPlaylist(path);
  if (OpenSoundFile(path, path)) return OpenAudioFileDisc(path);
  std::istringstream words(head);
  std::string first;
  words >> first;
  static const std::set<std::string> kSheetStarts = {"rem",     "file",       "title",     "performer",
                                                     "catalog", "cdtextfile", "songwriter"};
  if (kSheetStarts.count(Lower(first)) != 0) return OpenCueSheet(path, verbose);
  return OpenCdioImage(path);
}

}  // namespace host
