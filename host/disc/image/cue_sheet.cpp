#include "host/disc/image/disc_image.h"

#include <fcntl.h>
#include <libcue.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "host/common/errors.h"
#include "host/common/quiet_stderr.h"
#include "platform/bytes.h"

namespace host {
namespace {

using platform::kSamplesPerFrame;
using platform::kSectorBytes;
using platform::Sector;

// One file of a sheet, read a frame at a time.
class AudioFile {
 public:
  virtual ~AudioFile() = default;
  virtual std::uint32_t frames() const = 0;
  virtual bool Read(std::uint32_t frame, Sector& out) = 0;
};

// Raw sectors: 16-bit PCM, little-endian unless the sheet says MOTOROLA.
class RawFile final : public AudioFile {
 public:
  RawFile(int fd, std::uint32_t frames, bool bigEndian) : fd_(fd), frames_(frames), bigEndian_(bigEndian) {}
  ~RawFile() override { close(fd_); }
  std::uint32_t frames() const override { return frames_; }
  bool Read(std::uint32_t frame, Sector& out) override {
    const auto at = static_cast<off_t>(frame) * static_cast<off_t>(kSectorBytes);
    if (pread(fd_, out.data(), out.size(), at) != static_cast<ssize_t>(out.size())) return false;
    if (bigEndian_) {
      for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    }
    return true;
  }

 private:
  int fd_;
  std::uint32_t frames_;
  bool bigEndian_;
};

// An audio file that libsndfile decodes: WAV, FLAC, Ogg, MP3, whatever its content is.
class SoundFile final : public AudioFile {
 public:
  SoundFile(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {
    frames_ = static_cast<std::uint32_t>((info.frames + kSamplesPerFrame - 1) / kSamplesPerFrame);
  }
  ~SoundFile() override { sf_close(file_); }
  std::uint32_t frames() const override { return frames_; }
  bool Read(std::uint32_t frame, Sector& out) override {
    out.fill(0);
    const sf_count_t at = static_cast<sf_count_t>(frame) * kSamplesPerFrame;
    if (at != position_ && sf_seek(file_, at, SEEK_SET) < 0) return false;
    std::array<short, kSamplesPerFrame * 2> samples{};
    const sf_count_t got = sf_readf_short(file_, samples.data(), kSamplesPerFrame);
    position_ = at + std::max<sf_count_t>(got, 0);
    for (sf_count_t i = 0; i < got; ++i) {
      const auto n = static_cast<std::size_t>(i);
      const short left = samples[info_.channels == 1 ? n : n * 2];
      const short right = samples[info_.channels == 1 ? n : n * 2 + 1];
      platform::Put16(out, n * 4, static_cast<std::uint16_t>(left));
      platform::Put16(out, n * 4 + 2, static_cast<std::uint16_t>(right));
    }
    return got > 0;
  }

 private:
  SNDFILE* file_;
  SF_INFO info_;
  std::uint32_t frames_ = 0;
  sf_count_t position_ = -1;
};

// Where a stretch of the disc's frames comes from: a file, or the silence of a PREGAP.
struct Segment {
  std::uint32_t start;  // absolute frame
  std::uint32_t frames;
  int file;              // index into the files, -1 for silence
  std::uint32_t offset;  // first frame within the file
};

class SheetDisc final : public platform::DiscSource {
 public:
  SheetDisc(platform::DiscToc toc, std::vector<Segment> segments, std::vector<std::unique_ptr<AudioFile>> files)
      : toc_(toc), segments_(std::move(segments)), files_(std::move(files)) {}
  const platform::DiscToc& Toc() const override { return toc_; }
  bool ReadAudio(std::uint32_t frame, Sector& out) const override {
    out.fill(0);
    const auto it = std::upper_bound(segments_.begin(), segments_.end(), frame,
                                     [](std::uint32_t f, const Segment& s) { return f < s.start; });
    if (it == segments_.begin()) return true;
    const Segment& s = *(it - 1);
    if (frame >= s.start + s.frames || s.file < 0) return true;
    std::lock_guard lock(mutex_);
    return files_[static_cast<std::size_t>(s.file)]->Read(s.offset + (frame - s.start), out);
  }

 private:
  platform::DiscToc toc_;
  std::vector<Segment> segments_;
  std::vector<std::unique_ptr<AudioFile>> files_;
  mutable std::mutex mutex_;  // files keep a read position
};

}  // namespace

std::string ReadImageFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) DiscFail(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) DiscFail(path, "is a directory, not a disc image");
  std::ifstream in(path, std::ios::binary);
  if (!in) DiscFail(path, "cannot be read");
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// What the sheet's own lines say, checked line by line so that a bad line is named.
// Keywords count in any case; file names and quoted texts keep theirs.
struct SheetLines {
  struct File {
    std::string name;
    std::string type;
    int line;
  };
  struct Index {
    int number;
    int file;             // the FILE it lies in
    std::uint32_t frame;  // from the start of that file
  };
  struct Track {
    int line;
    bool data = false;
    std::uint32_t pregap = 0;   // PREGAP: silence before the track's first index
    std::uint32_t postgap = 0;  // POSTGAP: silence after its audio, still part of it
    std::vector<Index> indexes;
    const Index* Find(int number) const {
      for (const Index& i : indexes) {
        if (i.number == number) return &i;
      }
      return nullptr;
    }
  };
  std::vector<File> files;
  std::vector<Track> tracks;
  std::string normalized;  // the sheet with its keywords in upper case, for libcue
};

// A time mm:ss:ff as frames; nothing when it is not one (seconds below 60, frames below 75).
std::optional<std::uint32_t> SheetTime(const std::string& t) {
  unsigned m = 0, s = 0, f = 0;
  char c1 = 0, c2 = 0;
  std::istringstream in(t);
  if (!(in >> m >> c1 >> s >> c2 >> f) || c1 != ':' || c2 != ':') return std::nullopt;
  std::string rest;
  if (in >> rest || s >= 60 || f >= 75 || m > 99) return std::nullopt;
  return m * platform::kFramesPerMinute + s * platform::kFramesPerSecond + f;
}

SheetLines CheckSheet(const std::string& path, const std::string& text) {
  static const std::set<std::string> kKeywords = {
      "FILE",       "TRACK",    "INDEX",     "PREGAP",    "POSTGAP", "REM",        "TITLE", "PERFORMER",
      "SONGWRITER", "COMPOSER", "ARRANGER",  "MESSAGE",   "CATALOG", "CDTEXTFILE", "FLAGS", "ISRC",
      "DISC_ID",    "GENRE",    "TOC_INFO1", "TOC_INFO2", "UPC_EAN", "SIZE_INFO"};
  SheetLines out;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a UTF-8 mark
    if (std::any_of(line.begin(), line.end(), [](char c) {
          const auto u = static_cast<unsigned char>(c);
          return u < 32 && u != '\t' && u != '\r';
        })) {
      DiscFail(path + ":" + std::to_string(number), "holds control characters: not a CUE sheet");
    }
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) {
      out.normalized += "\n";
      continue;
    }
    keyword = Upper(keyword);
    // The same line with its keyword in upper case; FILE's type and TRACK's mode follow.
    const std::size_t keywordAt = line.find_first_not_of(" \t");
    std::string normal = line.substr(0, keywordAt) + keyword + line.substr(keywordAt + keyword.size());
    const std::string where = path + ":" + std::to_string(number);
    if (kKeywords.count(keyword) == 0) DiscFail(where, "unknown command '" + keyword + "'");
    if (keyword == "FILE") {
      const std::size_t open = line.find('"');
      const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
      std::string name;
      std::string rest;
      if (open != std::string::npos && close != std::string::npos) {
        name = line.substr(open + 1, close - open - 1);
        rest = line.substr(close + 1);
      } else {
        std::istringstream w(line);
        w >> keyword >> name;
        std::getline(w, rest);
      }
      std::istringstream r(rest);
      std::string type;
      r >> type;
      static const std::set<std::string> kTypes = {"BINARY", "MOTOROLA", "WAVE", "AIFF", "MP3", "FLAC", "OGG"};
      if (name.empty() || type.empty()) DiscFail(where, "FILE needs a file name and a type");
      if (kTypes.count(Upper(type)) == 0) DiscFail(where, "unknown FILE type '" + type + "'");
      out.files.push_back({name, Upper(type), number});
      normal = "FILE \"" + name + "\" " + Upper(type);
    } else if (keyword == "TRACK") {
      static const std::set<std::string> kModes = {"AUDIO",      "CDG",        "MODE1/2048", "MODE1/2352", "MODE2/2048",
                                                   "MODE2/2324", "MODE2/2336", "MODE2/2352", "CDI/2336",   "CDI/2352"};
      std::string trackText;
      std::string mode;
      std::string rest;
      words >> trackText >> mode >> rest;
      const bool digits = !trackText.empty() && trackText.size() <= 2 &&
                          std::all_of(trackText.begin(), trackText.end(), [](char c) { return c >= '0' && c <= '9'; });
      const int n = digits ? std::stoi(trackText) : 0;
      if (n < 1 || n > 99 || kModes.count(Upper(mode)) == 0 || !rest.empty()) {
        DiscFail(where, "TRACK needs a number from 1 to 99 and a mode such as AUDIO or MODE1/2352");
      }
      if (out.files.empty()) DiscFail(where, "TRACK before any FILE");
      SheetLines::Track track;
      track.line = number;
      track.data = Upper(mode) != "AUDIO";
      out.tracks.push_back(track);
      normal = "TRACK " + trackText + " " + Upper(mode);
    } else if (keyword == "INDEX") {
      int n = -1;
      std::string time;
      const bool read = static_cast<bool>(words >> n >> time);
      const std::optional<std::uint32_t> frame = read ? SheetTime(time) : std::nullopt;
      if (!read || n < 0 || n > 99 || !frame) {
        DiscFail(where, "INDEX needs a number and a time mm:ss:ff (seconds below 60, frames below 75)");
      }
      if (out.tracks.empty()) DiscFail(where, "INDEX before any TRACK");
      SheetLines::Track& track = out.tracks.back();
      if (track.Find(n) != nullptr) DiscFail(where, "INDEX " + std::to_string(n) + " twice in one track");
      if (n == 0 && track.Find(1) != nullptr) DiscFail(where, "INDEX 00 after INDEX 01");
      track.indexes.push_back({n, static_cast<int>(out.files.size()) - 1, *frame});
    } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
      std::string time;
      const std::optional<std::uint32_t> frames = (words >> time) ? SheetTime(time) : std::nullopt;
      if (!frames) DiscFail(where, keyword + " needs a time mm:ss:ff");
      if (out.tracks.empty()) DiscFail(where, keyword + " before any TRACK");
      (keyword == "PREGAP" ? out.tracks.back().pregap : out.tracks.back().postgap) = *frames;
    }
    out.normalized += normal + "\n";
  }
  if (out.tracks.empty()) DiscFail(path, "holds no TRACK: not a CUE sheet of a disc");
  if (out.tracks.size() > 99) DiscFail(path, "has more than 99 tracks");
  for (std::size_t i = 0; i < out.tracks.size(); ++i) {
    if (out.tracks[i].Find(1) == nullptr) {
      DiscFail(path + ":" + std::to_string(out.tracks[i].line), "track " + std::to_string(i + 1) + " has no INDEX 01");
    }
  }
  return out;
}

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::unique_ptr<AudioFile> OpenAudioFile(const std::string& path, const std::string& declared,
                                         const std::string& where) {
  SF_INFO info{};
  if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info)) {
    if (info.samplerate != static_cast<int>(platform::kSampleRate)) {
      sf_close(file);
      DiscFail(where, path + " is at " + std::to_string(info.samplerate) + " Hz; a CD plays 44100 Hz audio");
    }
    if (info.channels != 1 && info.channels != 2) {
      sf_close(file);
      DiscFail(where, path + " has " + std::to_string(info.channels) + " channels; a CD has two");
    }
    return std::make_unique<SoundFile>(file, info);
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) DiscFail(where, path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    DiscFail(where, path + " is not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0 || size % kSectorBytes != 0) {
    close(fd);
    DiscFail(where, path + ": " + std::to_string(size) + " bytes is not a whole number of 2352-byte sectors" +
                        (size == 0 ? "" : " (truncated?)"));
  }
  return std::make_unique<RawFile>(fd, static_cast<std::uint32_t>(size / kSectorBytes), declared == "MOTOROLA");
}

// libcue reports syntax errors on stderr itself; the sheet has been checked line by line
// already, so its own messages are kept out of the user's terminal.
Cd* ParseQuietly(const std::string& text) {
  const QuietStderr quiet;
  return cue_parse_string(text.c_str());
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The file a FILE line names, relative to the sheet's folder: as written; else with "\"
// read as a separator (a sheet written on Windows); else, part by part, the one entry of
// each folder whose name differs only in case (a sheet made on a file system that ignores
// case). Fails as a missing file when none fits, or when two or more do.
std::string FindSheetFile(const std::string& dir, const std::string& name, const std::string& where) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto within = [&](const std::string& n) { return n.front() == '/' ? fs::path(n) : fs::path(dir) / n; };
  const fs::path written = within(name);
  if (fs::exists(written, ec)) return written.string();
  std::string slashed = name;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (fs::exists(within(slashed), ec)) return within(slashed).string();
  fs::path at = slashed.front() == '/' ? fs::path("/") : fs::path(dir);
  for (const fs::path& part : fs::path(slashed).relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || fs::exists(at / part, ec)) {
      at /= part;
      continue;
    }
    std::vector<fs::path> matches;
    for (const auto& entry : fs::directory_iterator(at, ec)) {
      if (SameIgnoringCase(entry.path().filename().string(), part.string())) matches.push_back(entry.path());
    }
    if (matches.size() != 1) {
      DiscFail(
          where,
          written.string() + ": " + std::strerror(ENOENT) +
              (matches.empty() ? "" : " (" + std::to_string(matches.size()) + " files differ from it only in case)"));
    }
    at = matches.front();
  }
  return at.string();
}

}  // namespace

std::unique_ptr<platform::DiscSource> OpenCueSheet(const std::string& path, bool verbose) {
  const std::string text = ReadImageFile(path);
  if (text.empty()) DiscFail(path, "is empty");
  const SheetLines lines = CheckSheet(path, text);
  // libcue reads the sheet too (with its keywords in upper case, as it needs them): a
  // second opinion that this is a CUE sheet of as many tracks.
  std::unique_ptr<Cd, void (*)(Cd*)> cd(ParseQuietly(lines.normalized), cd_delete);
  if (!cd || cd_get_ntrack(cd.get()) != static_cast<int>(lines.tracks.size())) {
    DiscFail(path, "does not parse as a CUE sheet");
  }

  // Each FILE, found as the sheet names it, opened once however often it is named.
  std::vector<std::unique_ptr<AudioFile>> files;
  std::map<std::string, int> opened;
  std::vector<int> fileOf;
  const std::string dir = Directory(path);
  for (const auto& f : lines.files) {
    const std::string where = path + ":" + std::to_string(f.line);
    const std::string full = FindSheetFile(dir, f.name, where);
    if (verbose && full != (f.name.front() == '/' ? f.name : dir + "/" + f.name)) {
      std::cerr << "cdaudio: " << where << ": \"" << f.name << "\" is read from " << full << "\n";
    }
    const auto [it, added] = opened.emplace(full, static_cast<int>(files.size()));
    if (added) files.push_back(OpenAudioFile(full, f.type, where));
    fileOf.push_back(it->second);
  }
  const auto framesOf = [&](int file) {
    return files[static_cast<std::size_t>(fileOf[static_cast<std::size_t>(file)])]->frames();
  };

  // The files one after another are the stream the indexes point into. The disc is that
  // stream with the silence of PREGAP and POSTGAP put in: a track's index 0 begins at its
  // PREGAP, or at its INDEX 00 wherever that lies (in its own file or the one before);
  // its index 1 at INDEX 01; its POSTGAP follows its audio.
  std::vector<std::uint32_t> base(lines.files.size() + 1, 0);
  for (std::size_t f = 0; f < lines.files.size(); ++f) base[f + 1] = base[f] + framesOf(static_cast<int>(f));
  std::vector<Segment> segments;
  std::uint32_t at = platform::kProgramAreaStart;
  const auto copy = [&](std::uint32_t from, std::uint32_t to) {
    for (std::size_t f = 0; f + 1 < base.size() && from < to; ++f) {
      if (from >= base[f + 1]) continue;
      const std::uint32_t end = std::min(to, base[f + 1]);
      segments.push_back(Segment{at, end - from, fileOf[f], from - base[f]});
      at += end - from;
      from = end;
    }
  };
  const auto silence = [&](std::uint32_t frames) {
    if (frames > 0) segments.push_back(Segment{at, frames, -1, 0});
    at += frames;
  };
  platform::DiscToc toc;
  toc.firstTrack = 1;
  toc.lastTrack = static_cast<std::uint8_t>(lines.tracks.size());
  std::uint32_t cursor = 0;
  for (std::size_t i = 0; i < lines.tracks.size(); ++i) {
    const SheetLines::Track& t = lines.tracks[i];
    const std::string where = path + ":" + std::to_string(t.line);
    const std::string number = std::to_string(i + 1);
    const SheetLines::Index& one = *t.Find(1);
    const SheetLines::Index* zero = t.Find(0);
    if (one.frame >= framesOf(one.file) || (zero != nullptr && zero->frame > framesOf(zero->file))) {
      DiscFail(where,
               "track " + number + " starts beyond the end of " + lines.files[static_cast<std::size_t>(one.file)].name);
    }
    const std::uint32_t indexOne = base[static_cast<std::size_t>(one.file)] + one.frame;
    const std::uint32_t indexZero =
        zero != nullptr ? base[static_cast<std::size_t>(zero->file)] + zero->frame : indexOne;
    if (indexZero > indexOne || indexZero < cursor) {
      DiscFail(where, "track " + number + " starts before the track before it");
    }
    copy(cursor, indexZero);  // the audio of the track before
    if (i > 0) silence(lines.tracks[i - 1].postgap);
    platform::TrackEntry& entry = toc.tracks[i];
    entry.pregap = at;
    silence(t.pregap);
    copy(indexZero, indexOne);
    entry.start = at;
    entry.data = t.data;
    cursor = indexOne;
  }
  copy(cursor, base.back());
  silence(lines.tracks.back().postgap);
  toc.leadOut = at;
  return std::make_unique<SheetDisc>(toc, std::move(segments), std::move(files));
}

std::unique_ptr<platform::DiscSource> OpenDiscImage(const std::string& path, bool verbose) {
  const std::size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : Upper(path.substr(dot + 1));
  if (ext == "CUE") return OpenCueSheet(path, verbose);
  return OpenCdioImage(path);
}

}  // namespace host
