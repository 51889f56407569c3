// The sheet's lines read into plain data through a table of keyword handlers, each line
// checked as it is read so that a bad one is named.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "host/common/decimal.h"
#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/charset/charset.h"
#include "host/disc/loudness/replay_gain.h"
#include "host/disc/sheets/cue_reader.h"
#include "platform/cdrom/disc.h"

namespace host {
namespace {

// A line's words, one after another: runs of characters between blanks (a line holds no
// other control characters but the CR of a CR LF).
class Words {
 public:
  explicit Words(std::string_view text) : rest_(text) {}
  // The next word; "" when the line has no more.
  std::string Next() {
    const std::size_t start = std::min(rest_.find_first_not_of(kBlanks), rest_.size());
    const std::size_t end = std::min(rest_.find_first_of(kBlanks, start), rest_.size());
    const std::string word(rest_.substr(start, end - start));
    rest_.remove_prefix(end);
    return word;
  }
  // What follows the last word taken, blanks included.
  std::string_view Rest() const { return rest_; }

 private:
  static constexpr std::string_view kBlanks = " \t\r";
  std::string_view rest_;
};

// A whole word as a number: an optional sign, then digits; nothing for anything else or
// for a number of ten digits or more.
std::optional<long> Number(std::string_view word) {
  const bool minus = !word.empty() && word.front() == '-';
  if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  long n = 0;
  for (const char c : word) {
    if (c < '0' || c > '9' || n > 99'999'999) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return minus ? -n : n;
}

// One line of the sheet as its keyword's handler sees it.
struct SheetLine {
  const std::string& text;     // the whole line, its keyword as written
  const std::string& keyword;  // in upper case
  std::size_t keywordAt;       // where the keyword starts in `text`
  Words& words;                // the words after the keyword
  const std::string& where;    // the sheet and the line's number, for messages
  int number;
};

// The sheet being read: what its lines said so far.
struct Reading {
  SheetLines& out;
  std::string charset;  // the sheet's titles are in it
  std::string normal;   // this line as libcue is given it
};

using Handler = void (*)(const SheetLine&, Reading&);

// A time mm:ss:ff as frames; nothing when it is not one (seconds below 60, frames below 75).
std::optional<std::uint32_t> SheetTime(std::string_view t) {
  std::array<std::uint32_t, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t colon = i + 1 < parts.size() ? t.find(':') : t.size();
    const std::optional<long> n = colon == std::string_view::npos ? std::nullopt : Number(t.substr(0, colon));
    if (!n || *n < 0) return std::nullopt;
    parts[i] = static_cast<std::uint32_t>(*n);
    t.remove_prefix(std::min(colon + 1, t.size()));
  }
  const auto [m, s, f] = parts;
  if (s >= 60 || f >= 75 || m > 99) return std::nullopt;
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

// FILE "name" TYPE, the name quoted or a single word.
void ReadFile(const SheetLine& l, Reading& r) {
  const std::size_t open = l.text.find('"');
  const std::size_t close = open == std::string::npos ? open : l.text.find('"', open + 1);
  std::string name;
  std::string rest;
  if (open != std::string::npos && close != std::string::npos) {
    name = l.text.substr(open + 1, close - open - 1);
    rest = l.text.substr(close + 1);
  } else {
    Words w(l.text);
    w.Next();
    name = w.Next();
    rest = w.Rest();
  }
  const std::string type = Words(rest).Next();
  static constexpr std::array<std::string_view, 7> kTypes = {"BINARY", "MOTOROLA", "WAVE", "AIFF",
                                                             "MP3",    "FLAC",     "OGG"};
  if (name.empty() || type.empty()) DiscFail(l.where, "FILE needs a file name and a type");
  if (std::find(kTypes.begin(), kTypes.end(), Upper(type)) == kTypes.end()) {
    DiscFail(l.where, "unknown FILE type '" + type + "'");
  }
  r.out.files.push_back({name, Upper(type), l.number});
  r.normal = "FILE \"" + name + "\" " + Upper(type);
}

// TRACK nn MODE
void ReadTrack(const SheetLine& l, Reading& r) {
  static constexpr std::array<std::string_view, 10> kModes = {"AUDIO",      "CDG",        "MODE1/2048", "MODE1/2352",
                                                              "MODE2/2048", "MODE2/2324", "MODE2/2336", "MODE2/2352",
                                                              "CDI/2336",   "CDI/2352"};
  const std::string number = l.words.Next();
  const std::string mode = Upper(l.words.Next());
  const std::string rest = l.words.Next();
  const bool digits = !number.empty() && number.size() <= 2 &&
                      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  const long n = digits ? *Number(number) : 0;
  if (n < 1 || n > 99 || std::find(kModes.begin(), kModes.end(), mode) == kModes.end() || !rest.empty()) {
    DiscFail(l.where, "TRACK needs a number from 1 to 99 and a mode such as AUDIO or MODE1/2352");
  }
  if (r.out.files.empty()) DiscFail(l.where, "TRACK before any FILE");
  SheetLines::Track track;
  track.line = l.number;
  track.data = mode != "AUDIO";
  r.out.tracks.push_back(track);
  r.normal = "TRACK " + number + " " + mode;
}

// INDEX nn mm:ss:ff, in the file named last.
void ReadIndex(const SheetLine& l, Reading& r) {
  const std::optional<long> number = Number(l.words.Next());
  const std::string time = l.words.Next();
  const std::optional<std::uint32_t> frame = SheetTime(time);
  const int n = number && *number >= 0 && *number <= 99 ? static_cast<int>(*number) : -1;
  if (n < 0 || !frame) {
    DiscFail(l.where, "INDEX needs a number and a time mm:ss:ff (seconds below 60, frames below 75)");
  }
  if (r.out.tracks.empty()) DiscFail(l.where, "INDEX before any TRACK");
  SheetLines::Track& track = r.out.tracks.back();
  if (track.Find(n) != nullptr) DiscFail(l.where, "INDEX " + Decimal(n) + " twice in one track");
  if (n == 0 && track.Find(1) != nullptr) DiscFail(l.where, "INDEX 00 after INDEX 01");
  track.indexes.push_back({n, static_cast<int>(r.out.files.size()) - 1, *frame});
}

// TITLE and PERFORMER: the album's before the first TRACK, else the track's.
void ReadTitle(const SheetLine& l, Reading& r) {
  const std::string value = QuotedText(l.text, l.keywordAt + l.keyword.size());
  TrackTitle& t = r.out.tracks.empty() ? r.out.album : r.out.tracks.back().title;
  (l.keyword == "TITLE" ? t.title : t.performer) = TitleText(ToUtf8(value, r.charset));
}

// PREGAP and POSTGAP mm:ss:ff: silence the sheet's files do not hold.
void ReadGap(const SheetLine& l, Reading& r) {
  const std::optional<std::uint32_t> frames = SheetTime(l.words.Next());
  if (!frames) DiscFail(l.where, l.keyword + " needs a time mm:ss:ff");
  if (r.out.tracks.empty()) DiscFail(l.where, l.keyword + " before any TRACK");
  (l.keyword == "PREGAP" ? r.out.tracks.back().pregap : r.out.tracks.back().postgap) = *frames;
}

// CATALOG: the disc's media catalogue number; ISRC: the track's recording code. A code
// not of the standard's form is not shown (a tool's slip is no reason to refuse the disc).
void ReadCatalog(const SheetLine& l, Reading& r) {
  const std::string code = l.words.Next();
  if (IsCatalogNumber(code)) r.out.catalog = code;
}
void ReadIsrc(const SheetLine& l, Reading& r) {
  const std::string code = l.words.Next();
  if (!r.out.tracks.empty() && IsIsrc(code)) r.out.tracks.back().isrc = Upper(code);
}
// FLAGS: the track's; PRE, its pre-emphasis.
void ReadFlags(const SheetLine& l, Reading& r) {
  if (r.out.tracks.empty()) return;
  for (std::string flag = l.words.Next(); !flag.empty(); flag = l.words.Next()) {
    if (Upper(flag) == "PRE") r.out.tracks.back().preEmphasis = true;
  }
}

// REM REPLAYGAIN_...: the album's gain before the first TRACK, the track's within it (as
// taggers write them into a sheet of one file). Any other remark says nothing.
void ReadRem(const SheetLine& l, Reading& r) {
  const std::string key = l.words.Next();
  const std::string value = QuotedText(l.text, static_cast<std::size_t>(l.words.Rest().data() - l.text.data()));
  if (r.out.tracks.empty()) {
    GainTags album;
    if (TakeGainTag(key, value, album)) {
      if (album.albumGain) r.out.gain.albumGain = album.albumGain;
      if (album.albumPeak) r.out.gain.albumPeak = album.albumPeak;
    }
    return;
  }
  TakeGainTag(key, value, r.out.tracks.back().gain);
}

// Every keyword a sheet may hold; those that say nothing of the disc's layout, titles or
// codes have no handler.
struct Keyword {
  std::string_view name;
  Handler handler;
};
constexpr std::array<Keyword, 22> kKeywords = {
    {{"FILE", ReadFile},       {"TRACK", ReadTrack},    {"INDEX", ReadIndex},   {"TITLE", ReadTitle},
     {"PERFORMER", ReadTitle}, {"PREGAP", ReadGap},     {"POSTGAP", ReadGap},   {"REM", ReadRem},
     {"SONGWRITER", nullptr},  {"COMPOSER", nullptr},   {"ARRANGER", nullptr},  {"MESSAGE", nullptr},
     {"CATALOG", ReadCatalog}, {"CDTEXTFILE", nullptr}, {"FLAGS", ReadFlags},   {"ISRC", ReadIsrc},
     {"DISC_ID", nullptr},     {"GENRE", nullptr},      {"TOC_INFO1", nullptr}, {"TOC_INFO2", nullptr},
     {"UPC_EAN", nullptr},     {"SIZE_INFO", nullptr}}};

bool HoldsControls(const std::string& line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 && u != '\t' && u != '\r';
  });
}

// What only the whole sheet shows: its tracks, and an INDEX 01 in each.
void CheckTracks(const std::string& path, const SheetLines& out) {
  if (out.tracks.empty()) DiscFail(path, "holds no TRACK: not a CUE sheet of a disc");
  if (out.tracks.size() > 99) DiscFail(path, "has more than 99 tracks");
  for (std::size_t i = 0; i < out.tracks.size(); ++i) {
    if (out.tracks[i].Find(1) == nullptr) {
      DiscFail(path + ":" + Decimal(out.tracks[i].line),
               "track " + Decimal(static_cast<std::int64_t>(i) + 1) + " has no INDEX 01");
    }
  }
}

}  // namespace

SheetLines ReadSheetLines(const std::string& path, const std::string& text) {
  SheetLines out;
  // A sheet that is not UTF-8 was written in another charset (Windows tools write their
  // own): its titles are read in it. File names stay the bytes they are.
  Reading reading{out, CharsetOf(WithoutByteOrderMark(text)), {}};
  std::string_view lines = WithoutByteOrderMark(text);
  int number = 0;
  while (!lines.empty()) {
    // Lines end in LF; a last line may have none.
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    const std::string line(lines.substr(0, end));
    lines.remove_prefix(std::min(end + 1, lines.size()));
    ++number;
    const std::string where = path + ":" + Decimal(number);
    if (HoldsControls(line)) DiscFail(where, "holds control characters: not a CUE sheet");
    Words words(line);
    const std::string keyword = Upper(words.Next());
    if (keyword.empty()) {
      out.normalized += "\n";
      continue;
    }
    const auto known =
        std::find_if(kKeywords.begin(), kKeywords.end(), [&](const Keyword& k) { return k.name == keyword; });
    if (known == kKeywords.end()) DiscFail(where, "unknown command '" + keyword + "'");
    // The same line with its keyword in upper case, unless its handler says otherwise.
    const std::size_t keywordAt = line.find_first_not_of(" \t");
    reading.normal = line.substr(0, keywordAt) + keyword + line.substr(keywordAt + keyword.size());
    if (known->handler != nullptr) known->handler(SheetLine{line, keyword, keywordAt, words, where, number}, reading);
    out.normalized += reading.normal + "\n";
  }
  CheckTracks(path, out);
  return out;
}

}  // namespace host
