// The display and keyboard services.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/video/font.h"
#include "screen/internal.h"

namespace screen {
namespace {

DisplayModule gModule;

// For each glyph row byte, eight bytes in memory order: FFh where the pixel is set.
constexpr std::array<std::uint64_t, 256> MakeGlyphRowMasks() {
  std::array<std::uint64_t, 256> masks{};
  for (std::size_t bits = 0; bits < 256; ++bits) {
    std::uint64_t m = 0;
    for (unsigned x = 0; x < 8; ++x) {
      if ((bits & (0x80u >> x)) == 0) continue;
      // Pixel x is the byte at address x: its place in the integer depends on byte order.
      const unsigned shift = std::endian::native == std::endian::little ? 8 * x : 8 * (7 - x);
      m |= std::uint64_t{0xFF} << shift;
    }
    masks[bits] = m;
  }
  return masks;
}
constexpr std::array<std::uint64_t, 256> kGlyphRowMasks = MakeGlyphRowMasks();

const platform::ModeInfo& Mode() { return Adapter().mode(); }

bool IsGraphics() { return Mode().number != 0; }

void CheckColour(std::int16_t colour) {
  if (colour < 0 || colour > 15) IllegalFunctionCall();
}

// Only the text mode has a hardware cursor to show.
void SyncHardwareCursor() {
  if (gModule.state.mode == 0) {
    Adapter().SetHardwareCursor(gModule.state.cursorRow - 1, gModule.state.cursorColumn - 1);
  }
}

// Whether the blank's glyph in the font of this cell height has no pixel set; looked at
// once per font.
bool BlankGlyphIsEmpty(int cellHeight) {
  const auto empty = [](int height) {
    const auto glyph = platform::Glyph(' ', height);
    return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t b) { return b == 0; });
  };
  static const bool empty8 = empty(8);
  static const bool empty16 = empty(16);
  return cellHeight == 8 ? empty8 : empty16;
}

// Paints the cells of a row from a column on (1-based), one per character: glyphs in the
// foreground on colour 0 (graphics), or characters and attributes (text mode). The cells
// must lie within the row.
void PaintCells(int row, int column, std::string_view characters) {
  const platform::ModeInfo& m = Mode();
  const auto colour = static_cast<std::uint8_t>(gModule.state.foreground);
  if (!IsGraphics()) {
    auto cell = Adapter().Cells().begin() + (row - 1) * m.columns + (column - 1);
    for (const char c : characters) *cell++ = platform::TextCell{static_cast<std::uint8_t>(c), colour};
    return;
  }
  const auto height = static_cast<std::size_t>(m.cellHeight);
  const std::uint8_t* const font = platform::Glyph(0, m.cellHeight).data();
  const auto width = static_cast<std::size_t>(m.width);
  const int top = (row - 1) * m.cellHeight;
  std::uint8_t* cell = Adapter().PageRows(gModule.state.activePage, top, top + m.cellHeight).data() +
                       static_cast<std::size_t>(column - 1) * 8;
  // A run of blanks is colour 0 throughout: one fill per pixel row of the run.
  const bool blankIsEmpty = BlankGlyphIsEmpty(m.cellHeight);
  // A glyph row is eight pixels: one 8-byte store of the row's mask and the colour.
  const std::uint64_t colours = colour * 0x0101010101010101u;
  for (std::size_t i = 0; i < characters.size();) {
    std::size_t blanks = 0;
    if (blankIsEmpty && characters[i] == ' ') {
      blanks = std::min(characters.find_first_not_of(' ', i), characters.size()) - i;
    }
    if (blanks > 1) {
      std::uint8_t* at = cell;
      for (std::size_t y = 0; y < height; ++y, at += width) std::memset(at, 0, blanks * 8);
      cell += blanks * 8;
      i += blanks;
      continue;
    }
    const std::uint8_t* const glyph = font + static_cast<std::uint8_t>(characters[i]) * height;
    std::uint8_t* at = cell;
    for (std::size_t y = 0; y < height; ++y, at += width) {
      const std::uint64_t row8 = kGlyphRowMasks[glyph[y]] & colours;
      std::memcpy(at, &row8, sizeof row8);
    }
    cell += 8;
    ++i;
  }
}

// Scrolls rows 1 to rows - 1 up by one row; the bottom row of the text area goes blank.
void ScrollTextArea() {
  const platform::ModeInfo& m = Mode();
  const int areaRows = m.rows - 1;
  if (!IsGraphics()) {
    auto cells = Adapter().Cells();
    const auto cols = static_cast<std::size_t>(m.columns);
    std::copy(cells.begin() + static_cast<std::ptrdiff_t>(cols),
              cells.begin() + static_cast<std::ptrdiff_t>(cols * static_cast<std::size_t>(areaRows)), cells.begin());
    std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(cols * static_cast<std::size_t>(areaRows - 1)), cols,
                platform::TextCell{' ', static_cast<std::uint8_t>(gModule.state.foreground)});
    return;
  }
  auto pixels = ActiveSurface().pixels;
  const auto rowBytes = static_cast<std::size_t>(m.width * m.cellHeight);
  const auto areaBytes = rowBytes * static_cast<std::size_t>(areaRows);
  std::memmove(pixels.data(), pixels.data() + rowBytes, areaBytes - rowBytes);
  std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(areaBytes - rowBytes), rowBytes, 0);
}

void PenToCentre() {
  const platform::ModeInfo& m = Mode();
  PlacePen(m.width / 2, m.height / 2);
}

}  // namespace

DisplayModule& Module() { return gModule; }
platform::VideoAdapter& Adapter() { return *gModule.adapter; }

Surface ActiveSurface() {
  const platform::ModeInfo& m = Mode();
  return Surface{Adapter().Page(gModule.state.activePage), m.width, m.height};
}

void PlacePen(std::int64_t x, std::int64_t y) {
  gModule.state.penX = x * 256 + kPenHalf;
  gModule.state.penY = y * 256 + kPenHalf;
}

void DisplayAttach(platform::VideoAdapter& adapter, platform::KeyboardBuffer& keyboard, platform::ShellLauncher& shell,
                   platform::HostPort& host) {
  gModule.adapter = &adapter;
  gModule.keyboard = &keyboard;
  gModule.shell = &shell;
  gModule.host = &host;
  DisplayState s;
  const platform::ModeInfo& m = adapter.mode();
  s.mode = static_cast<std::int16_t>(m.number);
  s.activePage = s.visiblePage = static_cast<std::int16_t>(adapter.visiblePage());
  s.foreground = static_cast<std::int16_t>(m.defaultForeground);
  s.macroColour = s.foreground;
  s.cursorRow = static_cast<std::int16_t>(adapter.cursorRow() + 1);
  s.cursorColumn = static_cast<std::int16_t>(adapter.cursorColumn() + 1);
  gModule.state = s;
  PenToCentre();
}

void DisplayDetach() {
  gModule.adapter = nullptr;
  gModule.keyboard = nullptr;
  gModule.shell = nullptr;
  gModule.host = nullptr;
}

const DisplayState& CurrentDisplay() { return gModule.state; }

void SetScreenMode(std::int16_t mode) {
  const platform::ModeInfo* m = platform::FindMode(mode);
  if (m == nullptr) IllegalFunctionCall();
  if (mode == gModule.state.mode) return;
  SetScreenMode(mode, 0, 0);
}

void SetScreenMode(std::int16_t mode, std::int16_t activePage, std::int16_t visiblePage) {
  const platform::ModeInfo* m = platform::FindMode(mode);
  if (m == nullptr || activePage < 0 || activePage >= m->pages || visiblePage < 0 || visiblePage >= m->pages) {
    IllegalFunctionCall();
  }
  if (m->number != 0 && !Adapter().graphicsAvailable()) IllegalFunctionCall();
  DisplayState& s = gModule.state;
  if (mode == s.mode) {
    if (activePage == s.activePage && visiblePage == s.visiblePage) return;
    s.activePage = activePage;
    if (visiblePage != s.visiblePage) {
      s.visiblePage = visiblePage;
      Adapter().ShowPage(visiblePage);
    }
    return;
  }
  Adapter().SetMode(*m);
  s.mode = mode;
  s.activePage = activePage;
  s.visiblePage = visiblePage;
  s.foreground = static_cast<std::int16_t>(m->defaultForeground);
  s.macroColour = s.foreground;
  s.macroAngle = 0;
  s.cursorRow = s.cursorColumn = 1;
  Adapter().SetHardwareCursor(0, 0);
  if (visiblePage != 0) Adapter().ShowPage(visiblePage);
  PenToCentre();
  SyncHardwareCursor();
}

void SetForeground(std::int16_t colour) {
  CheckColour(colour);
  gModule.state.foreground = colour;
}

void LocateCursor(std::optional<std::int16_t> row, std::int16_t column) {
  const platform::ModeInfo& m = Mode();
  const std::int16_t r = row.value_or(gModule.state.cursorRow);
  if (r < 1 || r > m.rows || column < 1 || column > m.columns) IllegalFunctionCall();
  gModule.state.cursorRow = r;
  gModule.state.cursorColumn = column;
  SyncHardwareCursor();
}

void NewLine() {
  DisplayState& s = gModule.state;
  const int areaBottom = Mode().rows - 1;
  s.cursorColumn = 1;
  if (s.cursorRow < areaBottom) {
    ++s.cursorRow;
  } else {
    // The bottom row of the text area, and the last row below it, which never scrolls.
    ScrollTextArea();
    s.cursorRow = static_cast<std::int16_t>(areaBottom);
  }
  SyncHardwareCursor();
}

void PrintText(std::string_view text) {
  DisplayState& s = gModule.state;
  const int columns = Mode().columns;
  while (!text.empty()) {
    if (s.cursorColumn > columns) NewLine();
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(columns - s.cursorColumn + 1));
    PaintCells(s.cursorRow, s.cursorColumn, text.substr(0, n));
    s.cursorColumn = static_cast<std::int16_t>(s.cursorColumn + static_cast<int>(n));
    text.remove_prefix(n);
  }
  SyncHardwareCursor();
}

void PrintLine(std::string_view text) {
  const DisplayState& s = gModule.state;
  const int rest = Mode().columns - s.cursorColumn + 1;
  if (s.cursorColumn != 1 && static_cast<int>(text.size()) > rest) NewLine();
  PrintText(text);
  NewLine();
}

void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  if (!IsGraphics()) IllegalFunctionCall();
  PlotLine(ActiveSurface(), x1, y1, x2, y2, static_cast<std::uint8_t>(gModule.state.foreground));
  PlacePen(x2, y2);
}

void ClearScreen() {
  DisplayState& s = gModule.state;
  if (!IsGraphics()) {
    std::fill(Adapter().Cells().begin(), Adapter().Cells().end(),
              platform::TextCell{' ', static_cast<std::uint8_t>(s.foreground)});
  } else {
    auto pixels = ActiveSurface().pixels;
    std::fill(pixels.begin(), pixels.end(), 0);
    PenToCentre();
    s.macroAngle = 0;
    s.macroColour = s.foreground;
  }
  s.cursorRow = s.cursorColumn = 1;
  SyncHardwareCursor();
}

KeyString PollKey() {
  gModule.host->KeyboardPoll();
  KeyString key;
  const auto k = gModule.keyboard->Pop();
  if (!k) return key;
  if (k->character != 0) {
    key.size = 1;
    key.chars[0] = static_cast<char>(k->character);
  } else {
    key.size = 2;
    key.chars[0] = 0;
    key.chars[1] = static_cast<char>(k->scanCode);
  }
  return key;
}

void RunShell(std::string_view command) {
  constexpr std::size_t kMaxCommand = 124;
  if (command.size() > kMaxCommand) IllegalFunctionCall();
  const char* comspec = std::getenv("COMSPEC");
  switch (gModule.shell->Run(comspec != nullptr ? comspec : "", command)) {
    case platform::ShellOutcome::Ran:
      // The prompt has printed on the text screen and moved its cursor: what the program
      // prints next goes where the prompt left off, as on DOS, where both share one cursor.
      if (!IsGraphics()) {
        gModule.state.cursorRow = static_cast<std::int16_t>(std::clamp(Adapter().cursorRow() + 1, 1, Mode().rows));
        gModule.state.cursorColumn =
            static_cast<std::int16_t>(std::clamp(Adapter().cursorColumn() + 1, 1, Mode().columns));
      }
      return;
    case platform::ShellOutcome::OutOfMemory: throw ProgramStop(kOutOfMemory);
    case platform::ShellOutcome::Refused: IllegalFunctionCall();
  }
}

}  // namespace screen
