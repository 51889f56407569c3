#include "host/disc/image/disc_image.h"

#include <fcntl.h>
#include <libcue.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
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

[[noreturn]] void Fail(const std::string& where, const std::string& why) { DiscFail(where, why); }
std::string ReadWhole(const std::string& path) { return ReadImageFile(path); }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// What the sheet's own lines say, checked line by line so that a bad line is named.
struct SheetLines {
  struct File {
    std::string name;
    std::string type;
    int line;
  };
  std::vector<File> files;
  std::vector<int> trackLines;  // line of each TRACK, in order
};

bool ValidTime(const std::string& t) {
  unsigned m = 0, s = 0, f = 0;
  char c1 = 0, c2 = 0;
  std::istringstream in(t);
  if (!(in >> m >> c1 >> s >> c2 >> f) || c1 != ':' || c2 != ':') return false;
  std::string rest;
  if (in >> rest) return false;
  return s < 60 && f < 75;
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
      Fail(path + ":" + std::to_string(number), "holds control characters: not a CUE sheet");
    }
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    keyword = Upper(keyword);
    const std::string where = path + ":" + std::to_string(number);
    if (kKeywords.count(keyword) == 0) Fail(where, "unknown command '" + keyword + "'");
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
      if (name.empty() || type.empty()) Fail(where, "FILE needs a file name and a type");
      if (kTypes.count(Upper(type)) == 0) Fail(where, "unknown FILE type '" + type + "'");
      out.files.push_back({name, Upper(type), number});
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
        Fail(where, "TRACK needs a number from 1 to 99 and a mode such as AUDIO or MODE1/2352");
      }
      if (out.files.empty()) Fail(where, "TRACK before any FILE");
      out.trackLines.push_back(number);
    } else if (keyword == "INDEX") {
      int n = -1;
      std::string time;
      if (!(words >> n >> time) || n < 0 || n > 99 || !ValidTime(time)) {
        Fail(where, "INDEX needs a number and a time mm:ss:ff (seconds below 60, frames below 75)");
      }
    } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
      std::string time;
      if (!(words >> time) || !ValidTime(time)) Fail(where, keyword + " needs a time mm:ss:ff");
    }
  }
  if (out.trackLines.empty()) Fail(path, "holds no TRACK: not a CUE sheet of a disc");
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
      Fail(where, path + " is at " + std::to_string(info.samplerate) + " Hz; a CD plays 44100 Hz audio");
    }
    if (info.channels != 1 && info.channels != 2) {
      sf_close(file);
      Fail(where, path + " has " + std::to_string(info.channels) + " channels; a CD has two");
    }
    return std::make_unique<SoundFile>(file, info);
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(where, path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Fail(where, path + " is not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0 || size % kSectorBytes != 0) {
    close(fd);
    Fail(where, path + ": " + std::to_string(size) + " bytes is not a whole number of 2352-byte sectors" +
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

}  // namespace

std::unique_ptr<platform::DiscSource> OpenCueSheet(const std::string& path) {
  const std::string text = ReadWhole(path);
  if (text.empty()) Fail(path, "is empty");
  const SheetLines lines = CheckSheet(path, text);
  std::unique_ptr<Cd, void (*)(Cd*)> cd(ParseQuietly(text), cd_delete);
  if (!cd || cd_get_ntrack(cd.get()) < 1) Fail(path, "does not parse as a CUE sheet");
  const int count = cd_get_ntrack(cd.get());
  if (count > 99) Fail(path, "has more than 99 tracks");

  std::vector<std::unique_ptr<AudioFile>> files;
  std::map<std::string, int> fileIndex;
  const std::string dir = Directory(path);
  for (const auto& f : lines.files) {
    if (fileIndex.count(f.name) != 0) continue;
    const std::string full = f.name.front() == '/' ? f.name : dir + "/" + f.name;
    fileIndex[f.name] = static_cast<int>(files.size());
    files.push_back(OpenAudioFile(full, f.type, path + ":" + std::to_string(f.line)));
  }

  platform::DiscToc toc;
  toc.firstTrack = 1;
  toc.lastTrack = static_cast<std::uint8_t>(count);
  std::vector<Segment> segments;
  std::uint32_t at = platform::kProgramAreaStart;
  int currentFile = -1;
  std::uint32_t position = 0;  // within the current file
  const auto copy = [&](std::uint32_t to) {
    if (to > position) segments.push_back(Segment{at, to - position, currentFile, position});
    at += to > position ? to - position : 0;
    position = std::max(position, to);
  };
  for (int i = 1; i <= count; ++i) {
    const Track* t = cd_get_track(cd.get(), i);
    const std::string where =
        path + ":" +
        std::to_string(
            lines
                .trackLines[static_cast<std::size_t>(std::min<int>(i, static_cast<int>(lines.trackLines.size()))) - 1]);
    const char* name = track_get_filename(t);
    if (name == nullptr || fileIndex.count(name) == 0) Fail(where, "track " + std::to_string(i) + " has no FILE");
    const int file = fileIndex[name];
    if (file != currentFile) {
      if (currentFile >= 0) copy(files[static_cast<std::size_t>(currentFile)]->frames());
      currentFile = file;
      position = 0;
    }
    const auto fileFrames = files[static_cast<std::size_t>(file)]->frames();
    const long start = track_get_start(t);
    const long index0 = track_get_index(t, 0);
    if (start < 0 || static_cast<std::uint64_t>(start) >= fileFrames) {
      Fail(where, "track " + std::to_string(i) + " starts beyond the end of " + std::string(name));
    }
    if (static_cast<std::uint32_t>(start) < position)
      Fail(where, "track " + std::to_string(i) + " starts before the track before it");
    platform::TrackEntry& entry = toc.tracks[static_cast<std::size_t>(i - 1)];
    entry.data = track_get_mode(t) != MODE_AUDIO;
    if (index0 >= 0 && index0 <= start) {
      copy(static_cast<std::uint32_t>(index0));  // the pregap lies in the file: INDEX 00
      entry.pregap = at;
      copy(static_cast<std::uint32_t>(start));
    } else {
      copy(static_cast<std::uint32_t>(start));
      entry.pregap = at;
      const long silence = track_get_zero_pre(t);  // PREGAP: silence the file does not hold
      if (silence > 0) {
        segments.push_back(Segment{at, static_cast<std::uint32_t>(silence), -1, 0});
        at += static_cast<std::uint32_t>(silence);
      }
    }
    entry.start = at;
  }
  copy(files[static_cast<std::size_t>(currentFile)]->frames());
  toc.leadOut = at;
  return std::make_unique<SheetDisc>(toc, std::move(segments), std::move(files));
}

std::unique_ptr<platform::DiscSource> OpenDiscImage(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : Upper(path.substr(dot + 1));
  if (ext == "CUE") return OpenCueSheet(path);
  return OpenCdioImage(path);
}

}  // namespace host
