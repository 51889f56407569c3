#pragma once
// What is on show, as a picture of palette indices and as text read back from it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/video/adapter.h"

namespace host {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // palette indices, row by row
};

// The visible page at the mode's own resolution; the text mode as 640 x 400 pixels of
// its 8 x 16 characters in their attribute colours.
Picture VisiblePicture(const platform::VideoAdapter& adapter);
// The same into a picture whose buffer is reused: no allocation once it has grown.
void RenderVisible(const platform::VideoAdapter& adapter, Picture& picture);

// The character a cell shows: in the graphics modes a cell in one colour on black that
// matches a glyph of the mode's font reads as that character, a black cell as a blank,
// anything else as U+FFFD. Row and column are 0-based.
char32_t ReadCell(const platform::VideoAdapter& adapter, int row, int column);

// The code page 437 character whose glyph (one byte a row) is exactly `rows`, printable
// ASCII preferred; nothing when no glyph of the font has that shape.
std::optional<std::uint8_t> GlyphCode(const std::array<std::uint8_t, 16>& rows, int height);

// The visible screen, one UTF-8 line per text row, trailing blanks removed.
std::vector<std::string> ReadBackText(const platform::VideoAdapter& adapter);

// The same rows up to the last one that is not blank, each ended with CR LF: the text a
// terminal shows of the screen, for handing it on to another terminal.
std::string ScreenTextForTerminal(const platform::VideoAdapter& adapter);

}  // namespace host
