/*
 * Runs a command on an 80 by 25 pseudo-terminal and shows it in the emulated text mode. libvterm
 * parses the child's output, and each pass copies vterm's screen into the video cells as code page
 * 437 characters with VGA attributes. WindowPrompt::Run forks the child and learns through a
 * close-on-exec pipe whether exec worked. It then seeds the terminal with the current text screen
 * and loops: it polls the pty, feeds window keys to vterm (whose replies reach the pty through
 * WriteToPty), redraws and presents, until the child exits or the pty ends.
 */
#include "host/window_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "host/cp437.h"
#include "host/snapshot.h"
#include "platform/video/palette.h"
#include "screen/stop.h"

namespace host {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// ANSI colour order puts red in bit 0 and blue in bit 2, while VGA order is the reverse; ANSI 1
// (red) becomes VGA 4.
constexpr std::array<std::uint8_t, 8> kAnsiToVga = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint8_t CodeFor(std::uint32_t c) {
  static const std::map<char32_t, std::uint8_t> codes = [] {
    std::map<char32_t, std::uint8_t> m;
    // Counting down means that when two codes share a character, the lowest code is the one kept.
    for (int i = 255; i >= 1; --i) m[kCp437[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
    // Space always maps to 0x20, whatever other code shares it.
    m[U' '] = ' ';
    return m;
  }();
  // A character of 0 becomes a space, and anything outside code page 437 becomes '?'.
  if (c == 0) return ' ';
  const auto it = codes.find(c);
  return it == codes.end() ? static_cast<std::uint8_t>('?') : it->second;
}

std::uint8_t Colour(const VTermColor& c, bool foreground) {
  // Default colours become light grey on black.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return foreground ? 7 : 0;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    const std::uint8_t i = c.indexed.idx;
    // For indexed 0 to 15, the low three bits are reordered and bit 3 (bright) is kept; 9 (bright
    // red) gives 4 | 8 = 12.
    if (i < 16) return static_cast<std::uint8_t>(kAnsiToVga[i & 7u] | (i & 8u));
  }
  VTermColor rgb = c;
  // RGB colours go to the nearest of the 16 palette entries; indexed colours above 15 fall through
  // to the default.
  if (VTERM_COLOR_IS_RGB(&c)) return NearestPaletteIndex(rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue);
  return foreground ? 7 : 0;
}

// vterm's output callback; it retries partial writes and drops the rest on an error or a zero-byte
// write.
void WriteToPty(const char* bytes, std::size_t count, void* user) {
  const int fd = *static_cast<int*>(user);
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

}  // namespace

// Uses squared distance over the 16 entries; the strict < sends ties to the lowest index.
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

platform::ShellOutcome WindowPrompt::Run(const std::vector<std::string>& args) {
  // A pipe that the child closes on a successful exec, or writes errno into.
  int report[2];
  // O_CLOEXEC makes a successful exec close the child's write end, so the parent's read then sees
  // end of file.
  if (pipe2(report, O_CLOEXEC) != 0) return platform::ShellOutcome::OutOfMemory;
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  int pty = -1;
  std::vector<char*> argv;
  // execvp wants mutable char*, so argv points into this copy, which must outlive the exec.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = forkpty(&pty, nullptr, nullptr, &size);
  if (pid < 0) {
    const int e = errno;
    close(report[0]);
    close(report[1]);
    return (e == ENOMEM || e == EAGAIN) ? platform::ShellOutcome::OutOfMemory : platform::ShellOutcome::Refused;
  }
  if (pid == 0) {
    close(report[0]);
    setenv("TERM", "xterm", 1);
    execvp(argv[0], argv.data());
    const int e = errno;
    // The parent only reads the pipe; the exit codes 126 and 127 are not looked at here.
    if (write(report[1], &e, sizeof e) < 0) _exit(126);
    _exit(127);
  }
  // Without closing its own write end, the parent's read would never see end of file.
  close(report[1]);
  int childError = 0;
  // Blocks until exec succeeds (0 bytes read) or fails (the child's errno, one int).
  const ssize_t got = read(report[0], &childError, sizeof childError);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    close(pty);
    // Reaps the child whose exec failed.
    waitpid(pid, nullptr, 0);
    return (childError == ENOMEM || childError == E2BIG) ? platform::ShellOutcome::OutOfMemory
                                                         : platform::ShellOutcome::Refused;
  }

  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  // Keys given to vterm come back as bytes for the pty; &pty stays valid because vt is freed
  // before every return.
  vterm_output_set_callback(vt, &WriteToPty, &pty);
  // What the program left on the text screen stays above the prompt.
  const std::string before = ScreenTextForTerminal(video_);
  vterm_input_write(vt, before.data(), before.size());

  bool running = true;
  bool windowOpen = true;
  std::vector<PromptKey> keys;
  while (running) {
    pollfd p{pty, POLLIN, 0};
    // The 10 ms timeout keeps keys and redraws flowing while the child prints nothing.
    if (poll(&p, 1, 10) > 0) {
      char buffer[4096];
      const ssize_t n = read(pty, buffer, sizeof buffer);
      if (n > 0) {
        vterm_input_write(vt, buffer, static_cast<std::size_t>(n));
      } else {
        running = false;  // EIO: the interpreter and everything on its terminal have gone
      }
    }
    keys.clear();
    // Once the window closes, the child gets one SIGHUP, and the loop goes on until the child or
    // the pty ends.
    if (windowOpen && !events_(keys)) {
      windowOpen = false;
      kill(pid, SIGHUP);
    }
    for (const PromptKey& k : keys) {
      if (k.character != 0) {
        vterm_keyboard_unichar(vt, k.character, static_cast<VTermModifier>(k.modifiers));
      } else {
        vterm_keyboard_key(vt, static_cast<VTermKey>(k.key), static_cast<VTermModifier>(k.modifiers));
      }
    }
    // The pseudo-terminal's screen, into the text mode's cells.
    auto cells = video_.Cells();
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kColumns; ++col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
        std::uint8_t fg = Colour(cell.fg, true);
        std::uint8_t bg = Colour(cell.bg, false);
        // Reverse is applied first, so bold brightens the colour actually shown as foreground.
        if (cell.attrs.reverse != 0) std::swap(fg, bg);
        // Bold lifts dark colours to bright: 1 becomes 9.
        if (cell.attrs.bold != 0 && fg < 8) fg = static_cast<std::uint8_t>(fg | 8);
        // The attribute holds the foreground in bits 0 to 3 and the background in bits 4 to 6,
        // with the background's bright bit dropped; fg 15 on bg 1 gives 0x1F.
        cells[static_cast<std::size_t>(row * kColumns + col)] =
            platform::TextCell{CodeFor(cell.chars[0]), static_cast<std::uint8_t>(fg | ((bg & 7u) << 4))};
      }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    video_.SetHardwareCursor(cursor.row, cursor.col);
    present_();
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Drain what it printed last, then stop.
      for (;;) {
        pollfd q{pty, POLLIN, 0};
        char buffer[4096];
        if (poll(&q, 1, 0) <= 0) break;
        const ssize_t n = read(pty, buffer, sizeof buffer);
        if (n <= 0) break;
        vterm_input_write(vt, buffer, static_cast<std::size_t>(n));
      }
      running = false;
      close(pty);
      vterm_free(vt);
      // A closed window becomes a program end only after the child is gone.
      if (!windowOpen) throw screen::ProgramEnd{0};
      return platform::ShellOutcome::Ran;
    }
  }
  // Reached when the pty read returned 0 or an error; waitpid then blocks until the child is
  // reaped.
  close(pty);
  waitpid(pid, nullptr, 0);
  vterm_free(vt);
  if (!windowOpen) throw screen::ProgramEnd{0};
  return platform::ShellOutcome::Ran;
}

}  // namespace host
