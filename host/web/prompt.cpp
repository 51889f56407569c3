/*
 * Plays a command interpreter on text mode 0, writing character cells and the hardware cursor
 * itself, with row_ and column_ as its cursor. Run answers one command once or, for COMMAND or
 * COMMAND.COM, loops prompt, ReadLine and Answer until EXIT. Put, NewLine and Erase keep that
 * cursor on screen, wrapping and scrolling.
 */
#include "host/web/prompt.h"

#include <algorithm>

#include "platform/video/adapter.h"

namespace host {
namespace {

constexpr int kColumns = platform::kMode0.columns;
constexpr int kRows = platform::kMode0.rows;
constexpr platform::TextCell kBlank{' ', 0x07};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
           return up(x) == up(y);
         });
}

}  // namespace

platform::ShellOutcome PagePrompt::Run(std::string_view comspec, std::string_view command) {
  if (video_.mode().number != 0) video_.SetMode(platform::kMode0);
  // The interpreter goes on below what the program printed last.
  row_ = std::clamp(video_.cursorRow(), 0, kRows - 1);
  column_ = std::clamp(video_.cursorColumn(), 0, kColumns - 1);
  // Leaves a partly written row so the interpreter's output starts at column 0.
  if (column_ != 0) NewLine();
  // "/C COMMAND.COM" asks for an interactive interpreter (whatever COMSPEC names: the
  // page has one interpreter); any other command is answered, and the interpreter ends.
  (void)comspec;
  const std::string_view asked = Trim(command);
  // Only spaces are trimmed and no path is stripped, so "C:\COMMAND.COM" fails here and is
  // answered as a command instead.
  if (!SameWord(asked, "COMMAND.COM") && !SameWord(asked, "COMMAND")) {
    Answer(command);
    return platform::ShellOutcome::Ran;
  }
  do {
    NewLine();
    Write(kPrompt);
  } while (Answer(ReadLine()));
  return platform::ShellOutcome::Ran;
}

bool PagePrompt::Answer(std::string_view line) {
  line = Trim(line);
  // With no blank, find gives npos and the whole line is the word; an empty line prints nothing
  // and keeps the interpreter running.
  const std::string_view word = line.substr(0, line.find(' '));
  if (SameWord(word, "EXIT")) return false;
  if (SameWord(word, "CLS")) {
    auto cells = video_.Cells();
    std::fill(cells.begin(), cells.end(), kBlank);
    row_ = 0;
    column_ = 0;
    video_.SetHardwareCursor(0, 0);
    return true;
  }
  if (!word.empty()) {
    Write(kNotFound);
    NewLine();
  }
  return true;
}

std::string PagePrompt::ReadLine() {
  std::string line;
  for (;;) {
    const platform::BiosKey key = NextKey();
    if (key.character == 13) {
      NewLine();
      return line;
    }
    if (key.character == 8) {
      if (!line.empty()) {
        line.pop_back();
        Erase();
      }
    } else if (key.character == 27) {  // ESC drops what was typed
      // Erases one cell per typed character, so a line wrapped onto a second row is cleared back
      // across it.
      for (; !line.empty(); line.pop_back()) Erase();
    } else if (key.character >= 32 && key.character < 127 && line.size() < kLongestLine) {
      line.push_back(static_cast<char>(key.character));
      Put(static_cast<char>(key.character));
    }
  }
}

platform::BiosKey PagePrompt::NextKey() {
  for (;;) {
    if (const auto key = keyboard_.Pop()) return *key;
    // wait_ may throw HostQuit, which leaves this loop and Run with it.
    wait_();
  }
}

void PagePrompt::Put(char c) {
  video_.Cells()[static_cast<std::size_t>(row_ * kColumns + column_)] =
      platform::TextCell{static_cast<std::uint8_t>(c), 0x07};
  if (++column_ == kColumns) {
    NewLine();
  } else {
    video_.SetHardwareCursor(row_, column_);
  }
}

void PagePrompt::Write(std::string_view text) {
  for (const char c : text) Put(c);
}

void PagePrompt::NewLine() {
  column_ = 0;
  if (++row_ == kRows) {
    auto cells = video_.Cells();
    // Scrolls one row up and blanks the bottom row, keeping row_ on the last row.
    std::copy(cells.begin() + kColumns, cells.end(), cells.begin());
    std::fill(cells.end() - kColumns, cells.end(), kBlank);
    row_ = kRows - 1;
  }
  video_.SetHardwareCursor(row_, column_);
}

void PagePrompt::Erase() {
  // Back over the last character typed, onto the row above when it wrapped.
  if (column_ == 0) {
    if (row_ == 0) return;
    --row_;
    // Setting kColumns and then decrementing lands on the last cell of the row above; at the
    // top-left nothing is erased.
    column_ = kColumns;
  }
  --column_;
  video_.Cells()[static_cast<std::size_t>(row_ * kColumns + column_)] = kBlank;
  video_.SetHardwareCursor(row_, column_);
}

}  // namespace host
