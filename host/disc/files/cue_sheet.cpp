#include "host/disc/image/disc_image.h"

#include <fcntl.h>
#include <libcue.h>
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
#include "host/common/titles.h"
#include "host/disc/image/audio_file.h"
#include "host/disc/image/files_disc.h"
#include "host/disc/image/read_ahead.h"
#include "platform/bytes.h"

namespace host {

std::string ReadImageFile(const std::string& path, std::size_t limit) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) DiscFail(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) DiscFail(path, "is a directory, not a disc image");
  std::ifstream in(path, std::ios::binary);
  if (!in) DiscFail(path, "cannot be read");
  std::string text(std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size)), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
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
    TrackTitle title;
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
  TrackTitle album;        // TITLE and PERFORMER before the first TRACK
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

// The text of TITLE or PERFORMER: quoted, or the rest of the line.
std::string QuotedText(const std::string& line, std::size_t after) {
  const std::size_t open = line.find('"', after);
  if (open != std::string::npos) {
    const std::size_t close = line.find('"', open + 1);
    return line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  }
  std::string rest = line.substr(after);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
  return rest;
}

SheetLines CheckSheet(const std::string& path, const std::string& text) {
  // A sheet that is not UTF-8 was written in Latin-1 (as Windows tools write them): its
  // titles are read as such. File names stay the bytes they are.
  const bool latin1 = !IsUtf8(text);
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
    } else if (keyword == "TITLE" || keyword == "PERFORMER") {
      const std::string value = QuotedText(line, keywordAt + keyword.size());
      TrackTitle& t = out.tracks.empty() ? out.album : out.tracks.back().title;
      (keyword == "TITLE" ? t.title : t.performer) = CleanText(latin1 ? Latin1ToUtf8(value) : value);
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

OpenedDisc OpenCueSheet(const std::string& path, bool verbose) {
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
  OpenedDisc disc;
  disc.titles.album = lines.album.title;
  disc.titles.performer = lines.album.performer;
  for (const SheetLines::Track& t : lines.tracks) disc.titles.tracks.push_back(t.title);
  disc.disc = std::make_unique<ReadAheadDisc>(std::make_unique<FilesDisc>(toc, std::move(segments), std::move(files)));
  return disc;
}

}  // namespace host
