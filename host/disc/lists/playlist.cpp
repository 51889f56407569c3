/*
 * Reads M3U, PLS and XSPF playlists into entries holding a location, the line it came from and any
 * title given. ReadPlaylist picks the reader by content, falling back to M3U, and every reader
 * stops at kMostPlaylistEntries. Each location goes through Located, which turns usable file:
 * addresses into paths, marks other schemed addresses as URLs and keeps the rest as paths.
 */
#include "host/disc/lists/playlist.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "host/common/text.h"

namespace host {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The text's lines, whatever ends them (LF, CR LF, CR).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF counts as one ending, so line numbers match an editor's: "a\r\nb\rc" gives a, b and c,
    // and a final line break adds no empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // Only a percent followed by two hex digits decodes: "a%20b" becomes "a b", while "%zz" or a
    // trailing "%2" stays as written.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2])) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsUrl(std::string_view s) {
  const std::size_t colon = s.find("://");
  return colon != std::string_view::npos && colon > 0 &&
         std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-'; });
}

// A location as a playlist writes it: a file:// address as its path, another address as
// a URL, else a path as it stands (XSPF: a relative address, percent-escaped).
PlaylistEntry Located(std::string_view location, int line, bool escaped) {
  PlaylistEntry e;
  e.line = line;
  // A file: address this machine cannot use (another host, no absolute path) is kept whole and
  // marked as a URL; only XSPF passes `escaped`, so M3U and PLS paths keep a literal "%20".
  if (SameIgnoringCase(location.substr(0, 5), "file:")) {
    const std::optional<std::string> path = FileUriPath(location);
    e.location = path.value_or(std::string(location));
    e.url = !path;
  } else if (IsUrl(location)) {
    e.location = std::string(location);
    e.url = true;
  } else {
    e.location = escaped ? PercentDecoded(location) : std::string(location);
  }
  return e;
}

std::vector<PlaylistEntry> ReadM3u(std::string_view text) {
  std::vector<PlaylistEntry> entries;
  std::optional<TrackTitle> info;
  // Counts every line, blank and comment ones too, so `line` is the entry's line in the file.
  int number = 0;
  for (const std::string_view raw : Lines(text)) {
    ++number;
    const std::string_view line = Trim(raw);
    if (line.empty()) continue;
    if (line.front() == '#') {
      // #EXTINF:seconds,Performer - Title
      const std::size_t comma = line.find(',');
      if (line.substr(0, 8) == "#EXTINF:" && comma != std::string_view::npos) {
        const std::string shown = TitleText(line.substr(comma + 1));
        const std::size_t dash = shown.find(" - ");
        // Splits the shown text at its first " - ": "A - B - C" gives performer A and title "B -
        // C"; the seconds before the comma are ignored.
        info = dash == std::string::npos ? TrackTitle{shown, {}}
                                         : TrackTitle{shown.substr(dash + 3), shown.substr(0, dash)};
      }
      continue;
    }
    PlaylistEntry e = Located(line, number, false);
    if (info) e.title = *info;
    // An #EXTINF titles only the entry right after it; other comments in between leave it pending.
    info.reset();
    entries.push_back(std::move(e));
    if (entries.size() == kMostPlaylistEntries) break;
  }
  return entries;
}

// [playlist] FileN=..., TitleN=..., in the order of N.
std::vector<PlaylistEntry> ReadPls(std::string_view text) {
  std::map<unsigned, PlaylistEntry> byNumber;
  int number = 0;
  for (const std::string_view raw : Lines(text)) {
    ++number;
    const std::string_view line = Trim(raw);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key = Lower(Trim(line.substr(0, eq)));
    const std::string_view value = Trim(line.substr(eq + 1));
    const auto digits = key.find_first_of("0123456789");
    // A key must be a name followed only by digits, compared lowered: "File12" and "TITLE3" pass,
    // "NumberOfEntries" and "File1a" are skipped.
    if (digits == std::string::npos || key.find_first_not_of("0123456789", digits) != std::string::npos) continue;
    const std::string name = key.substr(0, digits);
    // At most nine digits are read, which stoul cannot overflow, then clamped: "File1234567890"
    // reads 123456789 and becomes 1000000.
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(std::stoul(key.substr(digits, 9)), 1'000'000));
    if (name == "file" && !value.empty()) {
      // A Title line may come before its File line; the title is saved and restored after Located
      // builds the fresh entry.
      const TrackTitle title = byNumber[n].title;
      byNumber[n] = Located(value, number, false);
      byNumber[n].title = title;
    } else if (name == "title") {
      byNumber[n].title.title = TitleText(value);
    }
    if (byNumber.size() > kMostPlaylistEntries) break;
  }
  std::vector<PlaylistEntry> entries;
  // The map orders entries by number, so File10 follows File2 whatever order the lines had; a
  // Title with no File leaves an empty location and is dropped here.
  for (auto& [n, e] : byNumber) {
    if (!e.location.empty() && entries.size() < kMostPlaylistEntries) entries.push_back(std::move(e));
  }
  return entries;
}

// XML's five entities and character references.
std::string XmlText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    // An entity runs at most nine characters after '&', so a numeric reference holds at most eight
    // decimal or seven hex digits and fits char32_t before the range check; a longer run keeps the
    // '&' as text.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    static const std::map<std::string_view, char> kNamed = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (const auto it = kNamed.find(name); it != kNamed.end()) {
      out += it->second;
    } else if (name.size() > 1 && name.front() == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits(name.substr(hex ? 2 : 1));
      char32_t cp = 0;
      try {
        // Digits stoul cannot read, as in "&#x;", throw and give U+FFFD, as do zero, a surrogate
        // or a value past U+10FFFF.
        cp = static_cast<char32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
      } catch (const std::exception&) {
        cp = 0xFFFD;
      }
      if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      AppendUtf8(out, cp);
    } else {
      out += s.substr(i, semi - i + 1);
    }
    i = semi;
  }
  return out;
}

// The text of the first <tag>...</tag> within `s`, if any.
std::optional<std::string_view> Element(std::string_view s, std::string_view tag) {
  // (Appended piece by piece: g++ 12 at -O3 reads an overlap into "<" + tag + ">" and
  // warns with -Wrestrict.)
  std::string open = "<";
  open.append(tag).append(">");
  std::string close = "</";
  close.append(tag).append(">");
  // Takes the first match with no nesting; a tag carrying attributes is not found, and the content
  // comes back raw with entities undecoded.
  const std::size_t a = s.find(open);
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t b = s.find(close, a + open.size());
  if (b == std::string_view::npos) return std::nullopt;
  return s.substr(a + open.size(), b - a - open.size());
}

// <track><location>...</location><title>...</title><creator>...</creator></track>
std::vector<PlaylistEntry> ReadXspf(std::string_view text) {
  std::vector<PlaylistEntry> entries;
  std::size_t at = 0;
  // Lines are counted as the reading goes, never from the start again for each track.
  std::size_t counted = 0;
  int line = 1;
  while (entries.size() < kMostPlaylistEntries) {
    const std::size_t open = text.find("<track>", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find("</track>", open);
    if (close == std::string_view::npos) break;
    const std::string_view track = text.substr(open, close - open);
    at = close + 8;
    const std::optional<std::string_view> location = Element(track, "location");
    // A track without a location is skipped, yet its lines are still counted when the next kept
    // track counts from `counted`.
    if (!location || Trim(*location).empty()) continue;
    line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                        text.begin() + static_cast<std::ptrdiff_t>(open), '\n'));
    counted = open;
    // The trimmed view points into XmlText's temporary, which lives until the end of this
    // statement; Located copies what it keeps.
    PlaylistEntry e = Located(Trim(XmlText(*location)), line, true);
    if (const auto title = Element(track, "title")) e.title.title = TitleText(XmlText(*title));
    if (const auto creator = Element(track, "creator")) e.title.performer = TitleText(XmlText(*creator));
    entries.push_back(std::move(e));
  }
  return entries;
}

bool IsXspf(std::string_view head) {
  return head.find("<playlist") != std::string_view::npos && head.find("xspf") != std::string_view::npos;
}

bool IsPls(std::string_view head) { return SameIgnoringCase(Trim(head).substr(0, 10), "[playlist]"); }

}  // namespace

bool LooksLikePlaylist(std::string_view head) {
  head = WithoutByteOrderMark(head);
  return head.substr(0, 7) == "#EXTM3U" || IsPls(head) || IsXspf(head);
}

std::vector<PlaylistEntry> ReadPlaylist(std::string_view text) {
  text = WithoutByteOrderMark(text);
  // XSPF is sought in the first 4096 bytes only, PLS at the start after leading space; anything
  // else is read as M3U even without the #EXTM3U that LooksLikePlaylist requires.
  if (IsXspf(text.substr(0, 4096))) return ReadXspf(text);
  if (IsPls(text)) return ReadPls(text);
  return ReadM3u(text);
}

std::optional<std::string> FileUriPath(std::string_view uri) {
  if (!SameIgnoringCase(uri.substr(0, 5), "file:")) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');  // file://host/path: only this machine's
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
  }
  std::string path = PercentDecoded(rest);
  if (path.empty() || path.front() != '/') return std::nullopt;
  return path;
}

bool IsPlaylistExtension(std::string_view ext) {
  return ext == "m3u" || ext == "m3u8" || ext == "pls" || ext == "xspf";
}

}  // namespace host
