/*
 * Runs the interpreter on a pseudo-terminal and keeps its screen in a 25 x 80 libvterm terminal.
 * The interpreter's output is written into libvterm, and keys from the window are encoded by
 * libvterm, whose output callback writes them back to the pty. Each pass of the loop reads output,
 * pumps window events, sends keys, checks whether the child has ended, then copies libvterm's
 * cells into the adapter's text cells and presents. Colours are mapped to palette indices and
 * characters to CP437 codes.
 */
#include "host/present/window/prompt.h"

#include <poll.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <map>
#include <memory>

#include "host/common/write_all.h"
#include "host/present/cp437.h"
#include "host/present/snapshot.h"
#include "host/shell/spawner.h"
#include "platform/host_port.h"
#include "platform/video/palette.h"

namespace host {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// ANSI colour order runs red, green, yellow, blue and VGA order runs blue, green, cyan, red, so
// ANSI 1 (red) maps to VGA 4.
constexpr std::array<std::uint8_t, 8> kAnsiToVga = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint8_t CodeFor(std::uint32_t c) {
  // The reverse map is built once. It runs from 255 down so that, where two codes share a
  // character, the lowest code is written last and wins. Space is pinned to 32.
  static const std::map<char32_t, std::uint8_t> codes = [] {
    std::map<char32_t, std::uint8_t> m;
    for (int i = 255; i >= 1; --i) m[kCp437[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
    m[U' '] = ' ';
    return m;
  }();
  // libvterm reports an empty cell as 0, which becomes a blank; any character CP437 lacks becomes
  // '?'.
  if (c == 0) return ' ';
  const auto it = codes.find(c);
  return it == codes.end() ? static_cast<std::uint8_t>('?') : it->second;
}

std::uint8_t Colour(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return foreground ? 7 : 0;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    const std::uint8_t i = c.indexed.idx;
    // The low three bits are remapped and the bright bit is kept, so ANSI 9 (bright red) gives 4 |
    // 8 = 12. Indices 16 and above fall through to the default colour.
    if (i < 16) return static_cast<std::uint8_t>(kAnsiToVga[i & 7u] | (i & 8u));
  }
  VTermColor rgb = c;
  if (VTERM_COLOR_IS_RGB(&c)) return NearestPaletteIndex(rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue);
  return foreground ? 7 : 0;
}

// `user` points to the pty descriptor in `Run`, which is declared before the terminal and so
// outlives it.
void WriteToPty(const char* bytes, std::size_t count, void* user) { WriteAll(*static_cast<int*>(user), bytes, count); }

}  // namespace

std::vector<std::uint32_t> DecodeUtf8(const char* text) {
  std::vector<std::uint32_t> out;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
    std::uint32_t c = *p;
    // The lead byte sets how many continuation bytes follow. For "é" (C3 A9): extra = 1, c = 0x03,
    // then (3 << 6) | 0x29 = 0xE9.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    c &= extra == 0 ? 0x7Fu : extra == 1 ? 0x1Fu : extra == 2 ? 0x0Fu : 0x07u;
    ++p;
    // A NUL fails the continuation test, so a truncated sequence stops at the terminator and its
    // partial value is still pushed.
    for (; extra > 0 && (*p & 0xC0u) == 0x80u; --extra, ++p) c = (c << 6) | (*p & 0x3Fu);
    out.push_back(c);
  }
  return out;
}

// Uses squared RGB distance; on a tie the lower index stays because the comparison is strict.
std::uint8_t NearestPaletteIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const platform::Rgb p = platform::kPalette[static_cast<std::size_t>(i)];
    const int d = (p.r - r) * (p.r - r) + (p.g - g) * (p.g - g) + (p.b - b) * (p.b - b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

platform::ShellOutcome WindowPrompt::Run(const std::vector<std::string>& argv) {
  platform::ShellOutcome outcome = platform::ShellOutcome::Refused;
  Child child = Child::Start(argv, Console::PseudoTerminal, outcome);
  if (!child.started()) return outcome;
  int pty = child.terminal();
  const std::unique_ptr<VTerm, decltype(&vterm_free)> vt(vterm_new(kRows, kColumns), &vterm_free);
  vterm_set_utf8(vt.get(), 1);
  VTermScreen* screen = vterm_obtain_screen(vt.get());
  vterm_screen_reset(screen, 1);
  vterm_output_set_callback(vt.get(), &WriteToPty, &pty);
  // What the program left on the text screen stays above the prompt.
  const std::string before = ScreenTextForTerminal(video_);
  vterm_input_write(vt.get(), before.data(), before.size());

  // Reads what the interpreter wrote; false once its terminal has closed.
  const auto readOutput = [&](int waitMs) {
    pollfd p{pty, POLLIN, 0};
    // A timeout or a poll error counts as the terminal still being open.
    if (poll(&p, 1, waitMs) <= 0) return true;
    std::array<char, 4096> buffer{};
    const ssize_t n = read(pty, buffer.data(), buffer.size());
    if (n <= 0) return false;  // EIO: the interpreter and everything on its terminal have gone
    vterm_input_write(vt.get(), buffer.data(), static_cast<std::size_t>(n));
    return true;
  };
  bool windowOpen = true;
  std::vector<PromptKey> keys;
  for (bool open = true; open;) {
    open = readOutput(10);
    keys.clear();
    // After the window closes, events are no longer pumped; the loop keeps running until the
    // terminal closes or the child ends.
    if (windowOpen && !events_(keys)) {
      windowOpen = false;
      child.HangUp();
    }
    for (const PromptKey& k : keys) {
      if (k.character != 0) {
        vterm_keyboard_unichar(vt.get(), k.character, static_cast<VTermModifier>(k.modifiers));
      } else {
        vterm_keyboard_key(vt.get(), static_cast<VTermKey>(k.key), static_cast<VTermModifier>(k.modifiers));
      }
    }
    // The drain reads without waiting, so the child's last output reaches the screen before the
    // final draw.
    if (open && child.Ended()) {
      while (readOutput(0)) {  // what it printed last
      }
      open = false;
    }
    ShowScreen(screen, vterm_obtain_state(vt.get()));
    present_();
  }
  child.Wait();
  // This is thrown only after `Wait`, so the child is waited for even when the window was closed.
  if (!windowOpen) throw platform::HostQuit{0};
  return platform::ShellOutcome::Ran;
}

void WindowPrompt::ShowScreen(VTermScreen* screen, VTermState* state) {
  // The pseudo-terminal's screen, into the text mode's cells.
  auto cells = video_.Cells();
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      std::uint8_t fg = Colour(cell.fg, true);
      std::uint8_t bg = Colour(cell.bg, false);
      // Reverse video is applied before bold, so bold brightens the foreground that results from
      // the swap.
      if (cell.attrs.reverse != 0) std::swap(fg, bg);
      if (cell.attrs.bold != 0 && fg < 8) fg = static_cast<std::uint8_t>(fg | 8);
      // The foreground fills the low nibble and the background's three bits go in bits 4 to 6: fg
      // 12 with bg 1 gives 0x1C.
      cells[static_cast<std::size_t>(row * kColumns + col)] =
          platform::TextCell{CodeFor(cell.chars[0]), static_cast<std::uint8_t>(fg | ((bg & 7u) << 4))};
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
  video_.SetHardwareCursor(cursor.row, cursor.col);
}

}  // namespace host
