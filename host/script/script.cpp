/*
 * Parses script text into ScriptLine records and plays them back one keyboard poll at a time.
 * ParseScript splits the text on newlines, numbers every line from 1 (blank and comment lines
 * included), and turns each command word into a ScriptLine, throwing ScriptError at the first bad
 * line. ScriptRunner::KeyboardPoll then takes lines from next_: a key or a poll ends the call, a
 * wait either moves the manual clock or starts a real-clock wait that later polls sleep through,
 * and shot or text lines go to the output callbacks without ending the call. When no lines are
 * left it throws HostQuit.
 */
#include "host/script/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include "host/common/decimal.h"

namespace host {
namespace {

struct NamedKey {
  std::string_view name;
  platform::BiosKey key;
};

// Searched in order by exact, case-sensitive name, so "Esc" matches nothing. Entries with
// character 0 are extended keys that carry only a scan code.
constexpr std::array<NamedKey, 27> kNamedKeys = {{
    {"space", {32, platform::scan::kSpace}},
    {"esc", {27, platform::scan::kEsc}},
    {"enter", {13, platform::scan::kEnter}},
    {"tab", {9, platform::scan::kTab}},
    {"backspace", {8, platform::scan::kBackspace}},
    {"up", {0, platform::scan::kUp}},
    {"down", {0, platform::scan::kDown}},
    {"left", {0, platform::scan::kLeft}},
    {"right", {0, platform::scan::kRight}},
    {"home", {0, platform::scan::kHome}},
    {"end", {0, platform::scan::kEnd}},
    {"pgup", {0, platform::scan::kPgUp}},
    {"pgdn", {0, platform::scan::kPgDn}},
    {"ins", {0, platform::scan::kIns}},
    {"del", {0, platform::scan::kDel}},
    {"f1", {0, platform::scan::kF1}},
    {"f2", {0, platform::scan::kF2}},
    {"f3", {0, platform::scan::kF3}},
    {"f4", {0, platform::scan::kF4}},
    {"f5", {0, platform::scan::kF5}},
    {"f6", {0, platform::scan::kF6}},
    {"f7", {0, platform::scan::kF7}},
    {"f8", {0, platform::scan::kF8}},
    {"f9", {0, platform::scan::kF9}},
    {"f10", {0, platform::scan::kF10}},
    {"f11", {0, platform::scan::kF11}},
    {"f12", {0, platform::scan::kF12}},
}};

// Strips only space, tab and carriage return, so a script saved with CRLF line endings parses the
// same as one with LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Seconds written as decimals ("3", "0.5", ".25"), up to a million, to the nearest
// nanosecond.
std::optional<platform::Nanoseconds> SecondsOf(std::string_view text) {
  constexpr std::int64_t kMostSeconds = 1'000'000;
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // A lone "." or an empty argument fails here. A sign, an exponent or a second point fails the
  // digit check.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  std::int64_t seconds = 0;
  for (const char c : whole) {
    seconds = seconds * 10 + (c - '0');
    // Checking inside the loop stops the count before a long digit string can overflow.
    if (seconds > kMostSeconds) return std::nullopt;
  }
  // Nanoseconds from the first ten decimals, the tenth rounding the ninth.
  std::int64_t tenths = 0;
  // Digits past the tenth are ignored and missing ones count as 0. For "0.5", tenths is 5000000000
  // and (5000000000 + 5) / 10 gives 500000000 ns. For "0.0000000005", tenths is 5, which rounds to
  // 1 ns.
  for (std::size_t i = 0; i < 10; ++i) tenths = tenths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  const std::int64_t ns = seconds * 1'000'000'000 + (tenths + 5) / 10;
  if (ns > kMostSeconds * 1'000'000'000) return std::nullopt;
  return platform::Nanoseconds(ns);
}

[[noreturn]] void Fail(int line, const std::string& what) { throw ScriptError("line " + Decimal(line) + ": " + what); }

}  // namespace

// A single printable ASCII character (32 to 126) stands for itself with scan code 0. It is tested
// before the table, so "f" is the letter and "f1" the function key. A space cannot arrive here as
// one character because the argument is trimmed, hence "space".
std::optional<platform::BiosKey> KeyFromName(std::string_view name) {
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 32 && static_cast<unsigned char>(name[0]) < 127) {
    return platform::BiosKey{static_cast<std::uint8_t>(name[0]), 0};
  }
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == name) return k.key;
  }
  return std::nullopt;
}

std::vector<ScriptLine> ParseScript(std::string_view text) {
  std::vector<ScriptLine> lines;
  // Every line is counted, blank and comment lines too, so error messages and ScriptLine::number
  // match the file's own lines.
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // A missing final newline still gives a last line, and a trailing newline adds no empty one
    // because the loop stops on empty text.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    // The argument is everything after the first blank, trimmed, so inner spaces survive: "shot my
    // file.png" gives the path "my file.png".
    const std::string_view arg = space == std::string_view::npos ? std::string_view{} : Trim(line.substr(space));
    ScriptLine out{ScriptLine::Kind::Key, number, {}, 1, platform::Nanoseconds{0}, {}};
    if (word == "key") {
      const auto key = KeyFromName(arg);
      if (!key) Fail(number, "unknown key '" + std::string(arg) + "'");
      out.key = *key;
    } else if (word == "poll") {
      out.kind = ScriptLine::Kind::Poll;
      if (!arg.empty()) {
        // The whole argument must be digits of an unsigned count: "poll 0", "poll -1", "poll 3x"
        // and values out of range all fail. A bare "poll" keeps the default of 1.
        const auto r = std::from_chars(arg.data(), arg.data() + arg.size(), out.polls);
        if (r.ec != std::errc{} || r.ptr != arg.data() + arg.size() || out.polls == 0) {
          Fail(number, "poll takes a count of 1 or more");
        }
      }
    } else if (word == "wait") {
      out.kind = ScriptLine::Kind::Wait;
      const auto wait = SecondsOf(arg);
      if (!wait) Fail(number, "wait takes a number of seconds");
      out.wait = *wait;
    } else if (word == "shot" || word == "text") {
      out.kind = word == "shot" ? ScriptLine::Kind::Shot : ScriptLine::Kind::Text;
      if (arg.empty()) Fail(number, std::string(word) + " takes a file name");
      out.path = std::string(arg);
    } else {
      Fail(number, "unknown command '" + std::string(word) + "'");
    }
    lines.push_back(std::move(out));
  }
  return lines;
}

// Used for every poll that hands no key to the program.
void ScriptRunner::IdleWait() {
  // On the real clock a poll that finds nothing gives the processor back, as the window
  // and the terminal do; the manual clock only moves on `wait` lines.
  if (clock_ != nullptr) return;
  realTime_.sleep(kIdleWait);
  if (timeMoved_) timeMoved_();
}

// The order matters: an unfinished real-clock wait comes first, then empty polls still owed from a
// poll line, and only then new lines.
void ScriptRunner::KeyboardPoll() {
  // A wait on the real clock is a stretch of empty polls, each giving the processor back
  // for a slice of it, so that the program runs on as it would with nobody typing.
  if (waitUntil_) {
    const platform::Nanoseconds now = realTime_.now();
    if (now < *waitUntil_) {
      // Each poll sleeps at most kIdleWait (30 ms), so a 0.1 s wait spans about four polls, each
      // returning to the program.
      realTime_.sleep(std::min<platform::Nanoseconds>(*waitUntil_ - now, kIdleWait));
      if (timeMoved_) timeMoved_();
      return;
    }
    waitUntil_.reset();
  }
  if (emptyPolls_ > 0) {
    --emptyPolls_;
    IdleWait();
    return;
  }
  while (next_ < lines_.size()) {
    const ScriptLine& line = lines_[next_++];
    switch (line.kind) {
      case ScriptLine::Kind::Key: keyboard_.Push(line.key); return;
      case ScriptLine::Kind::Poll:
        // "poll 3" makes this call empty and leaves 2 for the next two calls, so three polls in
        // all find nothing.
        emptyPolls_ = line.polls - 1;
        IdleWait();
        return;
      case ScriptLine::Kind::Wait:
        if (clock_ == nullptr) {  // a real clock: the wait is real too
          waitUntil_ = realTime_.now() + line.wait;
          return;
        }
        // Break leaves only the switch: after moving the manual clock the loop goes on, so the
        // lines that follow run within this same poll.
        clock_->Advance(line.wait);
        if (timeMoved_) timeMoved_();
        break;
      case ScriptLine::Kind::Shot: output_.shot(line.path); break;
      case ScriptLine::Kind::Text: output_.text(line.path); break;
    }
  }
  // This is reached once the last line has run, including shot and text lines just run in this
  // call or a real-clock wait that has just ended.
  throw platform::HostQuit{0};
}

}  // namespace host
