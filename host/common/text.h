#pragma once
// Text and paths from outside the program (sheets, playlists, tags, file names): case,
// natural order, byte order marks, UTF-8 and Latin-1, text made safe to show, and the
// ways a name written on another system is found here.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// ASCII letters in the other case; every other byte as it stands.
std::string Lower(std::string_view text);
std::string Upper(std::string_view text);
bool SameIgnoringCase(std::string_view a, std::string_view b);

// Names in natural order: runs of digits by their value (2 before 10), the rest by
// letter, case aside; names equal that way by their bytes.
bool NaturalLess(std::string_view a, std::string_view b);

// `text` without the UTF-8 byte order mark it may start with.
std::string_view WithoutByteOrderMark(std::string_view text);

// Whether `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);
// A code point appended as UTF-8.
void AppendUtf8(std::string& out, char32_t c);
// ISO 8859-1 as UTF-8.
std::string Latin1ToUtf8(std::string_view text);
// Windows-1252 as UTF-8: Latin-1 with the C1 range's quotes, dashes and euro sign; the
// five bytes it leaves undefined become U+FFFD.
std::string Windows1252ToUtf8(std::string_view text);

// Text from outside (a tag, a sheet, a disc) made safe to show anywhere: invalid UTF-8
// and every control character (escape sequences included) become U+FFFD; a tab a blank;
// blanks at either end trimmed.
std::string CleanText(std::string_view text);

// Outside text as it may be printed in a message: made safe as CleanText makes it, and
// cut to at most `most` bytes (at a character's boundary, "..." marking the cut).
std::string Shown(std::string_view text, std::size_t most = 300);

// One line of ours on stderr ("cdaudio: " before it, its line end after), written whole
// in a single write: the decoding threads say theirs while the player says its own, and
// a line is never cut by another.
void SayLine(std::string_view line);

// A title (a tag, a sheet's TITLE, CD-Text) as the window, the terminal and the bus are
// given it: made safe, and never longer than this many bytes, however long its source
// (a window's title of megabytes ends the window with an X error).
inline constexpr std::size_t kMostTitleBytes = 256;
inline std::string TitleText(std::string_view text) { return Shown(text, kMostTitleBytes); }

// A file's name without its extension, and the extension in lower case without its dot
// ("" for none; a leading dot starts none, and "." and ".." have none): for names with no file system beneath
// them, as the page's.
std::string_view StemOf(std::string_view name);
std::string ExtensionOf(std::string_view name);
// A path's file name's extension, as ExtensionOf.
std::string Extension(const std::filesystem::path& path);

}  // namespace host
