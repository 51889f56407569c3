/*
 * Turns the adapter's screen into an 80-column grid of terminal cells, writes only what differs
 * from the grid already shown, and turns terminal input bytes into BIOS keys. In graphics modes a
 * cell that reads as a glyph becomes that character, and any other cell becomes half blocks
 * coloured by the majority of its top and bottom halves. TerminalRenderer keeps the last mode,
 * pixels and cells, so that Update redraws only the character rows whose pixels changed.
 * KeyDecoder carries a partial escape sequence across Feed calls until Finish or Idle ends it.
 */
#include "host/present/terminal/terminal_view.h"

#include <algorithm>

#include "host/present/cp437.h"
#include "host/present/snapshot.h"

namespace host {
namespace {

constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};  // VGA index -> ANSI colour

// The colour most of a block of pixels has.
std::uint8_t Majority(std::span<const std::uint8_t> page, int width, int x0, int y0, int w, int h) {
  // Ties go to the lowest index, since max_element returns the first of several equal largest
  // counts.
  std::array<int, 16> count{};
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) ++count[page[static_cast<std::size_t>(y * width + x)] & 15u];
  }
  return static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

// A character cell read as text: the glyph drawn in the cell's main colour, so that a
// line crossing the cell (the title's underline) does not hide the letter. Nothing for
// cells that hold no glyph, or a solid block.
std::optional<std::pair<char32_t, std::uint8_t>> CellText(std::span<const std::uint8_t> page, int width, int x0, int y0,
                                                          int h) {
  std::array<int, 16> count{};
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + 8; ++x) ++count[page[static_cast<std::size_t>(y * width + x)] & 15u];
  }
  // The search starts at index 1, so black is never the main colour. When no pixel is lit,
  // max_element stops at index 1 with a count of 0, and the cell is a blank in colour 7.
  const auto colour = static_cast<std::uint8_t>(std::max_element(count.begin() + 1, count.end()) - count.begin());
  if (count[colour] == 0) return std::make_pair(U' ', std::uint8_t{7});
  std::array<std::uint8_t, 16> rows{};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (page[static_cast<std::size_t>((y0 + y) * width + x0 + x)] == colour) {
        rows[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(rows[static_cast<std::size_t>(y)] | (0x80 >> x));
      }
    }
  }
  const auto code = GlyphCode(rows, h);
  // A glyph that matched code 0xDB or 0x20 counts as no text, so the cell falls through to block
  // drawing.
  if (!code || *code == 0xDB || *code == 0x20) return std::nullopt;
  // The glyph must be most of what the cell shows besides black.
  int others = 0;
  for (int c = 1; c < 16; ++c) others += c == colour ? 0 : count[static_cast<std::size_t>(c)];
  // An underline one pixel deep across the cell's 8 columns gives 8 here and still reads as text;
  // a ninth pixel of another colour turns the cell into blocks.
  if (others > 8) return std::nullopt;
  return std::make_pair(kCp437[*code], colour);
}

void AppendCursor(std::string& out, int row, int column) {
  // Terminal rows and columns count from 1, so cell (0, 0) becomes CSI 1;1 H.
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

int AnsiForeground(std::uint8_t index) {
  // Bit 3 picks the bright range: index 12 has bit 3 set and 12 & 7 = 4, so the result is 90 +
  // kAnsiOrder[4].
  return (index & 8u) != 0 ? 90 + kAnsiOrder[index & 7u] : 30 + kAnsiOrder[index & 7u];
}
int AnsiBackground(std::uint8_t index) {
  return (index & 8u) != 0 ? 100 + kAnsiOrder[index & 7u] : 40 + kAnsiOrder[index & 7u];
}

namespace {

// Renders the character rows for which `dirty` is true (all rows when it is empty).
void RenderRows(const platform::VideoAdapter& adapter, TermFrame& frame, const std::vector<bool>& dirty) {
  const platform::ModeInfo& m = adapter.mode();
  // Text mode ignores dirty and fills frame cell i from adapter cell i, with three background bits
  // as in RenderVisible.
  if (m.number == 0) {
    const auto cells = adapter.Cells();
    for (std::size_t i = 0; i < frame.cells.size(); ++i) {
      frame.cells[i] = TermCell{kCp437[cells[i].character], static_cast<std::uint8_t>(cells[i].attribute & 15u),
                                static_cast<std::uint8_t>((cells[i].attribute >> 4) & 7u)};
    }
    return;
  }
  const auto page = adapter.Page(adapter.visiblePage());
  // A 40-column mode gives 2 terminal cells per character, each covering 4 pixels; an 80-column
  // mode gives 1 cell covering all 8 pixels.
  const int perCell = 80 / m.columns;  // terminal cells per character cell
  const int pixelsWide = 8 / perCell;
  for (int row = 0; row < m.rows; ++row) {
    if (!dirty.empty() && !dirty[static_cast<std::size_t>(row)]) continue;
    for (int col = 0; col < m.columns; ++col) {
      const int x0 = col * 8;
      const int y0 = row * m.cellHeight;
      const auto text = CellText(page, m.width, x0, y0, m.cellHeight);
      for (int k = 0; k < perCell; ++k) {
        TermCell& cell = frame.cells[static_cast<std::size_t>(row * 80 + col * perCell + k)];
        if (text) {
          // Printed text as text: the character in its first terminal cell.
          cell = TermCell{k == 0 ? text->first : U' ', text->second, 0};
          continue;
        }
        const int half = m.cellHeight / 2;
        const std::uint8_t top = Majority(page, m.width, x0 + k * pixelsWide, y0, pixelsWide, half);
        const std::uint8_t bottom = Majority(page, m.width, x0 + k * pixelsWide, y0 + half, pixelsWide, half);
        // When the two halves agree, the cell is a space in that colour; otherwise the upper-half
        // block shows the top colour as foreground over the bottom colour as background, giving
        // two picture dots per terminal cell.
        cell = top == bottom ? TermCell{U' ', top, top} : TermCell{U'▀', top, bottom};
      }
    }
  }
}

}  // namespace

void RenderTerminal(const platform::VideoAdapter& adapter, TermFrame& frame) {
  const platform::ModeInfo& m = adapter.mode();
  frame.columns = 80;
  frame.rows = m.rows;
  frame.cells.assign(static_cast<std::size_t>(frame.columns * frame.rows), TermCell{});
  RenderRows(adapter, frame, {});
}

const TermFrame& TerminalRenderer::Update(const platform::VideoAdapter& adapter) {
  // The whole pixel height counts as written, so every character row is compared.
  return Update(adapter, platform::RowRange{0, adapter.mode().height});
}

const TermFrame& TerminalRenderer::Update(const platform::VideoAdapter& adapter, platform::RowRange written) {
  const platform::ModeInfo& m = adapter.mode();
  changed_ = true;
  // A mode change redraws everything and takes fresh copies of both the page and the cells to
  // compare against; changed stays true.
  if (m.number != lastMode_) {
    RenderTerminal(adapter, frame_);
    lastMode_ = m.number;
    lastPixels_.assign(adapter.Page(adapter.visiblePage()).begin(), adapter.Page(adapter.visiblePage()).end());
    lastCells_.assign(adapter.Cells().begin(), adapter.Cells().end());
    return frame_;
  }
  if (m.number == 0) {
    // In text mode the written rows are ignored: the cells are compared whole, and the frame is
    // rebuilt only when some cell differs.
    changed_ = !std::equal(lastCells_.begin(), lastCells_.end(), adapter.Cells().begin());
    if (changed_) {
      RenderTerminal(adapter, frame_);
      lastCells_.assign(adapter.Cells().begin(), adapter.Cells().end());
    }
    return frame_;
  }
  const auto page = adapter.Page(adapter.visiblePage());
  const auto rowBytes = static_cast<std::size_t>(m.width * m.cellHeight);
  std::vector<bool> dirty(static_cast<std::size_t>(m.rows), false);
  bool any = false;
  // Only the character rows that hold written pixel rows can differ.
  const auto first = static_cast<std::size_t>(std::max(written.top, 0) / m.cellHeight);
  const auto last =
      std::min(dirty.size(), static_cast<std::size_t>((std::max(written.bottom, 0) + m.cellHeight - 1) / m.cellHeight));
  for (std::size_t row = first; row < last; ++row) {
    const auto from = static_cast<std::ptrdiff_t>(row * rowBytes);
    if (!std::equal(page.begin() + from, page.begin() + from + static_cast<std::ptrdiff_t>(rowBytes),
                    lastPixels_.begin() + from)) {
      dirty[row] = true;
      any = true;
    }
  }
  if (any) {
    RenderRows(adapter, frame_, dirty);
    // The stored pixels are refreshed only after a redraw, so rows that were written again
    // unchanged keep comparing against the same bytes.
    std::copy(page.begin(), page.end(), lastPixels_.begin());
  }
  changed_ = any;
  return frame_;
}

void DiffTerminal(const TermFrame& before, const TermFrame& after, std::string& out) {
  // A frame of another size or width starts over: attributes are reset, the screen is cleared and
  // every cell is written.
  const bool full = before.cells.size() != after.cells.size() || before.columns != after.columns;
  if (full) out += "\x1b[0m\x1b[2J";
  int atRow = -1;
  int atColumn = -1;
  int fg = -1;
  int bg = -1;
  for (int row = 0; row < after.rows; ++row) {
    for (int col = 0; col < after.columns; ++col) {
      const TermCell& cell = after.At(row, col);
      if (!full && cell == before.At(row, col)) continue;
      // A run of changed cells on one row needs just one cursor move, since each printed character
      // moves the terminal's cursor one column right.
      if (row != atRow || col != atColumn) AppendCursor(out, row, col);
      if (cell.fg != fg || cell.bg != bg) {
        out += "\x1b[" + std::to_string(AnsiForeground(cell.fg)) + ";" + std::to_string(AnsiBackground(cell.bg)) + "m";
        fg = cell.fg;
        bg = cell.bg;
      }
      // Characters below 32 are printed as spaces, so no control byte reaches the terminal.
      AppendUtf8(out, cell.ch < 32 ? U' ' : cell.ch);
      atRow = row;
      atColumn = col + 1;
    }
  }
}

void KeyDecoder::Finish(std::vector<platform::BiosKey>& out) {
  const std::string s = sequence_;
  sequence_.clear();
  if (s == "\x1b") {
    out.push_back({27, platform::scan::kEsc});
    return;
  }
  struct Seq {
    const char* text;
    std::uint8_t scan;
  };
  // clang-format off
  static constexpr Seq kSequences[] = {
      {"\x1b[A", platform::scan::kUp},    {"\x1bOA", platform::scan::kUp},    {"\x1b[B", platform::scan::kDown},
      {"\x1bOB", platform::scan::kDown},  {"\x1b[C", platform::scan::kRight}, {"\x1bOC", platform::scan::kRight},
      {"\x1b[D", platform::scan::kLeft},  {"\x1bOD", platform::scan::kLeft},  {"\x1b[H", platform::scan::kHome},
      {"\x1bOH", platform::scan::kHome},  {"\x1b[1~", platform::scan::kHome}, {"\x1b[7~", platform::scan::kHome},
      {"\x1b[F", platform::scan::kEnd},   {"\x1bOF", platform::scan::kEnd},   {"\x1b[4~", platform::scan::kEnd},
      {"\x1b[8~", platform::scan::kEnd},  {"\x1b[2~", platform::scan::kIns},  {"\x1b[3~", platform::scan::kDel},
      {"\x1b[5~", platform::scan::kPgUp}, {"\x1b[6~", platform::scan::kPgDn}, {"\x1bOP", platform::scan::kF1},
      {"\x1bOQ", platform::scan::kF2},                   {"\x1bOR", platform::scan::kF3},                   {"\x1bOS", platform::scan::kF4},
      {"\x1b[11~", platform::scan::kF1},                 {"\x1b[12~", platform::scan::kF2},                 {"\x1b[13~", platform::scan::kF3},
      {"\x1b[14~", platform::scan::kF4},                 {"\x1b[15~", platform::scan::kF5},                 {"\x1b[17~", platform::scan::kF6},
      {"\x1b[18~", platform::scan::kF7},                 {"\x1b[19~", platform::scan::kF8},                 {"\x1b[20~", platform::scan::kF9},
      {"\x1b[21~", platform::scan::kF10},                 {"\x1b[23~", platform::scan::kF11}, {"\x1b[24~", platform::scan::kF12},
  };
  // clang-format on
  for (const Seq& q : kSequences) {
    if (s == q.text) {
      out.push_back({0, q.scan});
      return;
    }
  }
  // A sequence this decoder does not know is dropped, as a PC keyboard has no such key.
}

void KeyDecoder::Feed(const char* bytes, std::size_t count, std::int64_t nowMs, std::vector<platform::BiosKey>& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!sequence_.empty()) {
      // After ESC, only '[' or 'O' continues a sequence. Any other byte first ends the ESC as its
      // own key, then is handled by the code below.
      if (sequence_.size() == 1 && b != '[' && b != 'O') {
        Finish(out);  // ESC followed by something else: a lone ESC, then that byte
      } else {
        sequence_ += static_cast<char>(b);
        // A sequence ends at its first letter or '~' from the third byte on, so ESC [ 1 5 ~ ends
        // at '~'. Past 8 bytes it is ended anyway, and Finish drops any it does not know.
        const bool final = sequence_.size() >= 3 && ((b >= 'A' && b <= 'Z') || b == '~' || (b >= 'a' && b <= 'z'));
        if (final || sequence_.size() > 8) Finish(out);
        continue;
      }
    }
    if (b == 0x1b) {
      // (Cleared and appended rather than assigned from a literal: g++ 12 at -O3 reads
      // an overlap into the assignment's inlined copy and warns with -Wrestrict.)
      sequence_.clear();
      sequence_.push_back('\x1b');
      // The ESC's time is kept so that Idle can tell a lone ESC from a sequence still arriving.
      escapeAt_ = nowMs;
    } else if (b == '\r' || b == '\n') {
      out.push_back({13, platform::scan::kEnter});
    } else if (b == 0x7f || b == 8) {
      out.push_back({8, platform::scan::kBackspace});
    } else if (b == '\t') {
      out.push_back({9, platform::scan::kTab});
    } else if (b >= 32 && b < 127) {
      // Printable ASCII becomes its own character with scan code 0; any other byte, including
      // those from 128 up, gives no key.
      out.push_back({b, 0});
    }
  }
}

void KeyDecoder::Idle(std::int64_t nowMs, std::vector<platform::BiosKey>& out) {
  // Both waits count from the ESC: a lone ESC becomes a key after kEscapeWaitMs, and a longer
  // partial sequence is dropped after four times that.
  if (sequence_ == "\x1b" && nowMs - escapeAt_ >= kEscapeWaitMs)
    Finish(out);
  else if (!sequence_.empty() && nowMs - escapeAt_ >= 4 * kEscapeWaitMs)
    sequence_.clear();  // a torn sequence
}

}  // namespace host
