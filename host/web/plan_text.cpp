/*
 * Turns a PlannedDisc into keyword lines and back: PlanText writes a "plan" header, then lines for
 * the table of contents, tracks, segments, file ids, titles and codes, and ParsePlan rebuilds a
 * disc from them. Numbers are parsed strictly, so one malformed line rejects the whole text. Gain
 * lines are written only for the player; ParsePlan skips them as it skips any keyword it does not
 * know.
 */
#include "host/web/plan_text.h"

#include <algorithm>
#include <array>

#include "host/common/decimal.h"
#include "host/disc/loudness/replay_gain.h"

namespace host {
namespace {

// The next word of a line, as an unsigned number below 2^32, or a minus one; nothing for
// anything else.
std::optional<std::int64_t> NumberOf(std::string_view& line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  // Only -1 may carry a sign: "-2" or "-0" yields nothing.
  const bool minus = !line.empty() && line.front() == '-';
  if (minus) line.remove_prefix(1);
  std::int64_t n = 0;
  std::size_t digits = 0;
  for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
    n = n * 10 + (line[digits] - '0');
    // Checked per digit, so "4294967296" fails before n can overflow.
    if (n > 0xFFFFFFFF) return std::nullopt;
  }
  if (digits == 0 || (minus && n != 1)) return std::nullopt;
  // The caller's view moves past the number only on success: " 42 7" leaves " 7".
  line.remove_prefix(digits);
  return minus ? -n : n;
}

// The numbers that follow a line's keyword, exactly `N` of them.
template <std::size_t N>
std::optional<std::array<std::int64_t, N>> NumbersOf(std::string_view line) {
  std::array<std::int64_t, N> numbers{};
  for (std::int64_t& n : numbers) {
    const std::optional<std::int64_t> read = NumberOf(line);
    if (!read) return std::nullopt;
    n = *read;
  }
  // Anything after the N numbers, even a trailing blank, rejects the line.
  if (!line.empty()) return std::nullopt;
  return numbers;
}

void Line(std::string& out, std::string_view keyword, std::initializer_list<std::int64_t> numbers) {
  out += keyword;
  for (const std::int64_t n : numbers) {
    out += ' ';
    out += Decimal(n);
  }
  out += "\n";
}

}  // namespace

std::string PlanText(const PlannedDisc& disc) {
  std::string out = "plan\n";
  const platform::DiscToc& toc = disc.layout.toc;
  Line(out, "toc", {toc.firstTrack, toc.lastTrack, toc.leadOut});
  for (int t = toc.firstTrack; t <= toc.lastTrack; ++t) {
    const platform::TrackEntry& e = toc.tracks[static_cast<std::size_t>(t - 1)];
    Line(out, "track", {e.start, e.pregap, e.data ? 1 : 0});
  }
  for (const Segment& s : disc.layout.segments) Line(out, "segment", {s.start, s.frames, s.file, s.offset});
  for (const int id : disc.ids) Line(out, "file", {id});
  // Titles are made safe to show: no line ends in them.
  out += "album " + disc.titles.album + "\nperformer " + disc.titles.performer + "\n";
  for (const TrackTitle& t : disc.titles.tracks) out += "title " + t.title + "\nby " + t.performer + "\n";
  // What the disc says of itself: codes of a fixed form, no blanks in them.
  if (!disc.titles.catalog.empty()) out += "catalog " + disc.titles.catalog + "\n";
  for (const TrackCodes& c : disc.titles.codes)
    out += std::string("code ") + (c.preEmphasis ? "pre " : "flat ") + c.isrc + "\n";
  // The gain the page's files are heard at, where their tags give one: "gain ID SAMPLE
  // FACTOR", from that sample of the file on (a track's start, or a file's first stretch
  // within a track). The player's module passes over these lines.
  const std::vector<float> gains = TrackGains(toc, disc.titles, GainSettings{});
  // No gain lines at all when every track plays at factor 1.
  if (std::any_of(gains.begin(), gains.end(), [](float g) { return g != 1.0f; })) {
    const auto gainFrom = [&](const Segment& s, std::uint32_t frame) {
      const int track = toc.TrackAt(frame);
      // Segments without a file, frames outside any track and file indices past the ids give no
      // line.
      if (s.file < 0 || track < 1 || static_cast<std::size_t>(s.file) >= disc.ids.size()) return;
      // Counted from the file's start: a segment at frame 1000 with offset 20 and a track starting
      // at 1150 gives 170 frames' worth of samples.
      const std::uint64_t sample = std::uint64_t{s.offset + (frame - s.start)} * platform::kSamplesPerFrame;
      out += "gain " + std::to_string(disc.ids[static_cast<std::size_t>(s.file)]) + " " + std::to_string(sample) + " " +
             std::to_string(gains[static_cast<std::size_t>(track - 1)]) + "\n";
    };
    for (const Segment& s : disc.layout.segments) {
      gainFrom(s, s.start);
      for (int t = toc.firstTrack; t <= toc.lastTrack; ++t) {
        for (const std::uint32_t at :
             {toc.tracks[static_cast<std::size_t>(t - 1)].pregap, toc.tracks[static_cast<std::size_t>(t - 1)].start}) {
          // The segment's own start is covered above; only boundaries strictly inside it add a
          // line.
          if (at > s.start && at < s.start + s.frames) gainFrom(s, at);
        }
      }
    }
  }
  return out;
}

std::optional<PlannedDisc> ParsePlan(std::string_view text) {
  if (text.substr(0, 5) != "plan\n") return std::nullopt;
  text.remove_prefix(5);
  PlannedDisc disc;
  platform::DiscToc& toc = disc.layout.toc;
  std::size_t tracks = 0;
  bool sawToc = false;
  while (!text.empty()) {
    // On a last line without a newline find gives npos, and the whole rest becomes that line.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t blank = std::min(line.find(' '), line.size());
    const std::string_view keyword = line.substr(0, blank);
    // Everything after the first blank stays whole, so titles may contain blanks; a line without
    // one has an empty rest.
    const std::string_view rest = line.substr(std::min(blank + 1, line.size()));
    if (keyword == "toc") {
      const auto n = NumbersOf<3>(rest);
      // A repeated toc line replaces the earlier one.
      if (!n || (*n)[0] != 1 || (*n)[1] < 1 || (*n)[1] > 99 || (*n)[2] > kDiscEnd) return std::nullopt;
      toc.firstTrack = 1;
      toc.lastTrack = static_cast<std::uint8_t>((*n)[1]);
      toc.leadOut = static_cast<std::uint32_t>((*n)[2]);
      sawToc = true;
    } else if (keyword == "track") {
      const auto n = NumbersOf<3>(rest);
      // Track lines fill the table in order; their count is checked against lastTrack only at the
      // end, so they may come before the toc line.
      if (!n || tracks == toc.tracks.size() || (*n)[0] < 0 || (*n)[1] < 0) return std::nullopt;
      toc.tracks[tracks++] =
          platform::TrackEntry{static_cast<std::uint32_t>((*n)[0]), static_cast<std::uint32_t>((*n)[1]), (*n)[2] != 0};
    } else if (keyword == "segment") {
      const auto n = NumbersOf<4>(rest);
      if (!n || (*n)[0] < 0 || (*n)[1] < 0 || (*n)[3] < 0) return std::nullopt;
      disc.layout.segments.push_back(Segment{static_cast<std::uint32_t>((*n)[0]), static_cast<std::uint32_t>((*n)[1]),
                                             static_cast<int>((*n)[2]), static_cast<std::uint32_t>((*n)[3])});
    } else if (keyword == "file") {
      const auto n = NumbersOf<1>(rest);
      if (!n || (*n)[0] < 0) return std::nullopt;
      disc.ids.push_back(static_cast<int>((*n)[0]));
    } else if (keyword == "album") {
      disc.titles.album = rest;
    } else if (keyword == "performer") {
      disc.titles.performer = rest;
    } else if (keyword == "title") {
      // A "by" line names the performer of the latest title; one before any title is ignored.
      disc.titles.tracks.push_back(TrackTitle{std::string(rest), {}});
    } else if (keyword == "by" && !disc.titles.tracks.empty()) {
      disc.titles.tracks.back().performer = rest;
    } else if (keyword == "catalog") {
      disc.titles.catalog = rest;
    } else if (keyword == "code") {
      const std::size_t space = std::min(rest.find(' '), rest.size());
      // Only the word "pre" sets pre-emphasis; the text after the first blank is the ISRC, empty
      // when none follows.
      disc.titles.codes.push_back(
          TrackCodes{std::string(rest.substr(std::min(space + 1, rest.size()))), rest.substr(0, space) == "pre", {}});
    }
  }
  // A disc whose every track and every stretch of sound has its place.
  if (!sawToc || tracks != toc.lastTrack) return std::nullopt;
  // Segments must be in order without overlap: one at frame 0 for 300 frames lets the next start
  // at 300, not 299.
  std::uint32_t at = 0;
  for (const Segment& s : disc.layout.segments) {
    // A file index of -1 passes; lower ones, or ones with no matching file line, reject the disc.
    if (s.file >= static_cast<int>(disc.ids.size()) || s.file < -1 || s.start < at) return std::nullopt;
    at = s.start + s.frames;
  }
  return disc;
}

}  // namespace host
