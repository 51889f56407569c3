/*
 * Checks, converts and cleans text from outside the program. Decode reads one UTF-8 sequence and
 * drives both IsUtf8 and CleanText, while AppendUtf8 writes one code point and serves both the
 * Latin-1 and the Windows-1252 conversions. Shown cleans a bounded slice through CleanText and
 * then cuts it at a character boundary. The case, ordering and file-name helpers work on single
 * bytes with std::tolower and std::toupper, and nothing is kept between calls.
 */
#include "host/common/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>
#include <vector>

namespace host {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `s` and its code point;
// 0 when there is none.
std::size_t Decode(std::string_view s, char32_t& cp) {
  // Callers only pass a non-empty view, so reading byte 0 is always in range.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  char32_t min = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // The lead byte fixes the sequence length, the payload bits it carries and the smallest code
  // point that length may encode; a stray continuation byte or a byte from 0xF8 up falls through
  // to 0.
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1Fu, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0Fu, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not well-formed.
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3Fu);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0 below min 0x80
  // and is refused, while C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 and length 2.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Decode(text.substr(i), cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (const char ch : text) AppendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

// Encoding 0xE9 takes the two-byte branch: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Windows1252ToUtf8(std::string_view text) {
  // 0x80 to 0x9F; the rest is Latin-1.
  static constexpr char16_t kC1[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                       0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Only bytes 0x80 to 0x9F go through the table; every other byte is its own code point.
    AppendUtf8(out, c >= 0x80 && c < 0xA0 ? char32_t{kC1[c - 0x80]} : char32_t{c});
  }
  return out;
}

std::string CleanText(std::string_view text) {
  std::string out;
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Decode(text.substr(i), cp);
    // An invalid byte is replaced on its own and decoding resumes at the next byte, so a broken
    // three-byte run can yield up to three replacements.
    if (n == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (cp == '\t') {
      out += ' ';
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      out += kReplacement;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  // Only blanks are trimmed, tabs having become blanks above; text of nothing but blanks gives an
  // empty string.
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool NaturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      std::string_view x = a.substr(i, ie - i), y = b.substr(j, je - j);
      // Leading zeros are dropped so "007" and "7" compare as the same number; a run of zeros only
      // becomes empty.
      x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
      y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
      // A longer run of significant digits is the larger number: "10" after "9".
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = ie, j = je;
      continue;
    }
    const int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i, ++j;
  }
  // When one name runs out first, the one with less left sorts first: "a" before "a1".
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  // Names equal by the rules above are ordered by their bytes, keeping the order strict: "a07"
  // before "a7" since '0' < '7'.
  return a < b;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
  return text;
}

std::string Shown(std::string_view text, std::size_t most) {
  // At most twice `most` bytes are cleaned, as cleaning can grow the text (a replacement is three
  // bytes) or shrink it (trimming).
  std::string shown = CleanText(text.substr(0, std::min(text.size(), most * 2)));
  // Returned whole only when it fits and no input was left out of the slice.
  if (shown.size() <= most && text.size() <= most * 2) return shown;
  std::size_t cut = std::min(shown.size(), most);
  while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0u) == 0x80u) --cut;  // not inside a character
  return shown.substr(0, cut) + "...";
}

std::string_view StemOf(std::string_view name) {
  if (name == "." || name == "..") return name;
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 starts no extension, so ".hidden" keeps its whole name, while "a.b.c"
  // gives "a.b".
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string ExtensionOf(std::string_view name) {
  const std::string_view stem = StemOf(name);
  // The extension follows the stem and its dot, lowered: "Song.FLAC" gives "flac"; a name whose
  // stem is all of it gives "".
  return stem.size() == name.size() ? std::string() : Lower(name.substr(stem.size() + 1));
}

std::string Extension(const std::filesystem::path& path) { return ExtensionOf(path.filename().string()); }

void SayLine(std::string_view line) {
  std::string whole;
  // Ten extra bytes cover the nine-byte prefix and the line end.
  whole.reserve(line.size() + 10);
  whole.append("cdaudio: ").append(line).push_back('\n');
  // One fwrite holds the stream's lock for the whole line.
  std::fwrite(whole.data(), 1, whole.size(), stderr);
}

}  // namespace host
