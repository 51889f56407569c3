#pragma once
// Text from sheets and playlists in whatever encoding their tools wrote: UTF-8 (with or
// without a byte order mark) as it stands; anything else detected (uchardet) and
// converted, so that a Windows-1252 sheet keeps its curly quotes, dashes and euro signs.
#include <string>
#include <string_view>

namespace host {

// The charset a text is written in: "UTF-8" for well-formed UTF-8; else what detection
// finds for a script of its own (Cyrillic, Greek, Japanese, ...); else "WINDOWS-1252"
// (Latin-1 with the printable C1 range, as Windows writes in the West).
std::string CharsetOf(std::string_view text);

// `text` in `charset` as UTF-8; bytes that do not convert become U+FFFD.
std::string ToUtf8(std::string_view text, const std::string& charset);

}  // namespace host
