/*
 * Turns what the video adapter shows into pixels and into text. RenderVisible copies a graphics
 * page as it stands, or draws each text cell from the 8 x 16 font in its attribute colours.
 * ReadCell reads one cell back: in text mode from the cell itself, in graphics modes by matching
 * the cell's lit pixels against a glyph index built once per font height. ReadBackText and
 * ScreenTextForTerminal build lines of UTF-8 on top of ReadCell.
 */
#include "host/present/snapshot.h"

#include <array>
#include <map>

#include "host/present/cp437.h"
#include "platform/video/font.h"

namespace host {
namespace {

constexpr char32_t kUnreadable = 0xFFFD;

using GlyphKey = std::array<std::uint8_t, 16>;

// Glyph shapes to characters, printable ASCII first so that a shape shared by several
// code points reads as the plainest one.
const std::map<GlyphKey, std::uint8_t>& GlyphIndex(int height) {
  // Each index is built once, on first use, and kept as a function-local static. emplace keeps the
  // first code it sees for a shape, so the printable pass wins: a control code that shares a shape
  // with an ASCII character maps to the ASCII code. Code 0 is never added.
  static const auto build = [](int h) {
    std::map<GlyphKey, std::uint8_t> index;
    const auto add = [&](int code) {
      GlyphKey key{};
      const auto glyph = platform::Glyph(static_cast<std::uint8_t>(code), h);
      std::copy(glyph.begin(), glyph.end(), key.begin());
      index.emplace(key, static_cast<std::uint8_t>(code));
    };
    for (int c = 32; c < 127; ++c) add(c);
    for (int c = 1; c < 256; ++c) add(c);
    return index;
  };
  static const auto index8 = build(8);
  static const auto index16 = build(16);
  // Any height other than 8 uses the 16-row index.
  return height == 8 ? index8 : index16;
}

}  // namespace

Picture VisiblePicture(const platform::VideoAdapter& adapter) {
  Picture p;
  RenderVisible(adapter, p);
  return p;
}

void RenderVisible(const platform::VideoAdapter& adapter, Picture& p) {
  const platform::ModeInfo& m = adapter.mode();
  p.width = m.width;
  p.height = m.height;
  // Mode number 0 is the text mode; every other mode's visible page is copied as the picture's
  // indices.
  if (m.number != 0) {
    const auto page = adapter.Page(adapter.visiblePage());
    p.indices.assign(page.begin(), page.end());
    return;
  }
  p.indices.resize(static_cast<std::size_t>(m.width * m.height));
  const auto cells = adapter.Cells();
  for (int row = 0; row < m.rows; ++row) {
    for (int col = 0; col < m.columns; ++col) {
      const platform::TextCell cell = cells[static_cast<std::size_t>(row * m.columns + col)];
      const auto glyph = platform::Glyph(cell.character, 16);
      const auto fg = static_cast<std::uint8_t>(cell.attribute & 0x0F);
      // Only three background bits are used, so attribute 0x9F gives foreground 15 and background
      // 1.
      const auto bg = static_cast<std::uint8_t>((cell.attribute >> 4) & 0x07);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          // Bit 7 of a glyph row is the leftmost pixel; the cell at row 1, column 2 fills the
          // pixels from x 16, y 16 onward.
          const bool on = (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
          p.indices[static_cast<std::size_t>((row * 16 + y) * m.width + col * 8 + x)] = on ? fg : bg;
        }
      }
    }
  }
}

char32_t ReadCell(const platform::VideoAdapter& adapter, int row, int column) {
  const platform::ModeInfo& m = adapter.mode();
  if (m.number == 0) {
    return kCp437[adapter.Cells()[static_cast<std::size_t>(row * m.columns + column)].character];
  }
  const auto page = adapter.Page(adapter.visiblePage());
  GlyphKey key{};
  std::uint8_t colour = 0;
  // Black, index 0, is the background. Every lit pixel must share one colour, or else the cell has
  // no single glyph and reads as unreadable.
  for (int y = 0; y < m.cellHeight; ++y) {
    std::uint8_t bits = 0;
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t px = page[static_cast<std::size_t>((row * m.cellHeight + y) * m.width + column * 8 + x)];
      if (px == 0) continue;
      if (colour != 0 && px != colour) return kUnreadable;
      colour = px;
      bits = static_cast<std::uint8_t>(bits | (0x80 >> x));
    }
    key[static_cast<std::size_t>(y)] = bits;
  }
  if (colour == 0) return U' ';
  const auto code = GlyphCode(key, m.cellHeight);
  return code ? kCp437[*code] : kUnreadable;
}

std::optional<std::uint8_t> GlyphCode(const std::array<std::uint8_t, 16>& rows, int height) {
  const auto& index = GlyphIndex(height);
  const auto it = index.find(rows);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ReadBackText(const platform::VideoAdapter& adapter) {
  const platform::ModeInfo& m = adapter.mode();
  std::vector<std::string> lines;
  for (int row = 0; row < m.rows; ++row) {
    std::string line;
    std::size_t keep = 0;
    for (int col = 0; col < m.columns; ++col) {
      const char32_t c = ReadCell(adapter, row, col);
      AppendUtf8(line, c);
      // keep records the byte length after the last non-blank character, so trailing blanks are
      // cut once the row is built, even though multibyte characters may come before them.
      if (c != U' ') keep = line.size();
    }
    line.resize(keep);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace host

namespace host {

std::string ScreenTextForTerminal(const platform::VideoAdapter& adapter) {
  const std::vector<std::string> lines = ReadBackText(adapter);
  // Rows after the last non-blank one are left out, while empty rows between text rows stay as
  // bare CR LF lines.
  std::size_t count = lines.size();
  while (count > 0 && lines[count - 1].empty()) --count;
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += lines[i] + "\r\n";
  return text;
}

}  // namespace host
