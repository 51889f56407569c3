// The display and keyboard services, checked as pixels and cells.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/video/font.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::ScreenFixture;
using testing_support::StopMessage;

// Mode 12 cells are 8 pixels wide and 16 high. Column 16 starts at x = 15 × 8 = 120, the 48 blanks
// reach x = 120 + 384 - 1 = 503, and row 3 covers y 32 to 47. The scan runs a few pixels past each
// side to check that nothing outside those cells turns black; the print leaves the cursor at
// column 1 of the next row.
TEST_F(ScreenFixture, BlankLinePaintsWholeCellsBlack) {
  screen::SetScreenMode(12);
  Fill(7);
  screen::LocateCursor(3, 16);
  screen::PrintLine(std::string(48, ' '));
  for (int y = 30; y < 50; ++y) {
    for (int x = 110; x < 515; ++x) {
      const bool inside = x >= 120 && x <= 503 && y >= 32 && y <= 47;
      ASSERT_EQ(Pixel(x, y), inside ? 0 : 7) << x << "," << y;
    }
  }
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 4);
  EXPECT_EQ(screen::CurrentDisplay().cursorColumn, 1);
}

// Asking for the mode already set, with or without page numbers, keeps the picture, the colour and
// the cursor; nothing is cleared.
TEST_F(ScreenFixture, SameModeChangesNothing) {
  screen::SetScreenMode(12);
  Fill(3);
  screen::SetForeground(4);
  screen::LocateCursor(7, 9);
  screen::SetScreenMode(12);
  screen::SetScreenMode(12, 0, 0);
  EXPECT_EQ(Pixel(100, 100), 3);
  EXPECT_EQ(screen::CurrentDisplay().foreground, 4);
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 7);
  EXPECT_EQ(screen::CurrentDisplay().cursorColumn, 9);
}

// The checks show the argument order: with SetScreenMode(7, 1, 0), drawing lands on page 1 while
// page 0 is shown. Entering mode 7 from mode 12 is a mode change and resets the colour to 15.
// SetScreenMode(7, 0, 1) only switches pages, so both pages and the cursor stay until mode 12
// clears again.
TEST_F(ScreenFixture, PageSwitchVersusModeSwitch) {
  screen::SetScreenMode(12);
  screen::SetForeground(2);
  screen::SetScreenMode(7, 1, 0);
  EXPECT_EQ(video.mode().number, 7);
  EXPECT_EQ(video.visiblePage(), 0);
  EXPECT_EQ(screen::CurrentDisplay().foreground, 15);
  screen::DrawLine(0, 0, 319, 0);
  EXPECT_EQ(Pixel(10, 0, 1), 15);
  EXPECT_EQ(Pixel(10, 0, 0), 0);
  screen::LocateCursor(5, 5);
  screen::SetScreenMode(7, 0, 1);
  EXPECT_EQ(video.visiblePage(), 1);
  EXPECT_EQ(Pixel(10, 0, 1), 15);  // neither page cleared
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 5);
  EXPECT_EQ(screen::CurrentDisplay().activePage, 0);
  screen::SetScreenMode(12);
  EXPECT_EQ(video.visiblePage(), 0);
  EXPECT_EQ(Pixel(10, 0, 0), 0);
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 1);
  // Pen coordinates keep 8 fraction bits: 320 × 256 + 128 is x 320.5, the middle of pixel 320.
  EXPECT_EQ(screen::CurrentDisplay().penX, 320 * 256 + 128);
}

TEST_F(ScreenFixture, LocateWithoutARowKeepsTheRow) {
  screen::SetScreenMode(12);
  screen::LocateCursor(16, 30);
  // An empty row argument moves along the current row only.
  screen::LocateCursor(std::nullopt, 1);
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 16);
  EXPECT_EQ(screen::CurrentDisplay().cursorColumn, 1);
}

TEST_F(ScreenFixture, PrintingWrapsAndScrollsTheTextArea) {
  screen::SetScreenMode(12);
  screen::LocateCursor(30, 1);
  screen::PrintLine("BOTTOM");  // the last row can be printed on; it never scrolls
  screen::LocateCursor(1, 1);
  screen::PrintLine("TOP");
  screen::LocateCursor(28, 1);
  screen::PrintLine("ONE");
  screen::PrintLine("TWO");  // row 29, the bottom row of the text area
  // After TWO the cursor would pass row 29, so rows 1 to 29 move up one. TOP is lost, ONE and TWO
  // land on 27 and 28, and the cursor stays on 29 while row 30 keeps BOTTOM.
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 29);
  EXPECT_EQ(Row(1), "");  // scrolled away
  EXPECT_EQ(Row(27), "ONE");
  EXPECT_EQ(Row(28), "TWO");
  EXPECT_EQ(Row(29), "");
  EXPECT_EQ(Row(30), "BOTTOM");
  // A text that does not fit the rest of the row starts on the next one.
  screen::LocateCursor(5, 75);
  // At column 75 the 8 characters would need columns 75 to 82, so the whole text moves to row 6
  // and row 5 stays empty.
  screen::PrintLine("TOO LONG");
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), "TOO LONG");
  // One that ends exactly in the row's last column stays on its row.
  screen::LocateCursor(8, 73);
  screen::PrintLine("FITS IN.");  // columns 73 to 80
  EXPECT_EQ(Row(8), std::string(72, ' ') + "FITS IN.");
  EXPECT_EQ(Row(9), "");
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 9);
  // One that is longer than a row wraps at the last column.
  screen::LocateCursor(10, 1);
  // 82 characters from column 1: 80 fill row 10, bc goes to row 11, and the cursor ends on row 12.
  screen::PrintLine(std::string(80, 'a') + "bc");
  EXPECT_EQ(Row(10), std::string(80, 'a'));
  EXPECT_EQ(Row(11), "bc");
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 12);
  // Exactly a row's width moves down one row only.
  screen::LocateCursor(20, 1);
  // The print ends exactly at column 80 and the cursor goes to row 21, not 22; a full row adds no
  // blank row.
  screen::PrintLine(std::string(80, 'x'));
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 21);
}

// What a presenter compares: the pixel rows written since it last looked. Printing marks
// its cell's rows only; any other drawing, a mode change or a flip marks every row;
// reading marks nothing.
TEST_F(ScreenFixture, WrittenRowsAreWhatChanged) {
  // TakeWrittenRows hands over the range and forgets it, so each call sees only what changed since
  // the one before. An empty range becomes (top, top) so it can still be compared as a pair.
  const auto rows = [this] {
    const platform::RowRange r = video.TakeWrittenRows();
    return std::make_pair(r.top, r.empty() ? r.top : r.bottom);
  };
  screen::SetScreenMode(12);
  EXPECT_EQ(rows(), std::make_pair(0, 480));
  EXPECT_TRUE(video.TakeWrittenRows().empty());
  screen::LocateCursor(16, 1);
  screen::PrintLine("Disc");
  // Row 16 of 16-pixel cells covers pixel rows 240 to 255; bottom is one past the last.
  EXPECT_EQ(rows(), std::make_pair(240, 256));
  screen::LocateCursor(3, 1);
  screen::PrintLine("a");
  screen::LocateCursor(5, 1);
  screen::PrintLine("b");
  EXPECT_EQ(rows(), std::make_pair(32, 80)) << "two prints: the rows from the first to the last";
  std::as_const(video).Page(0);
  std::as_const(video).Cells();
  EXPECT_TRUE(video.TakeWrittenRows().empty()) << "reading changes nothing";
  screen::DrawLine(0, 5, 1, 5);
  EXPECT_EQ(rows(), std::make_pair(0, 480));
  screen::SetScreenMode(7);
  // This throws away the range of the mode change, so the next check sees the print alone; mode 7
  // cells are 8 rows high, so row 1 gives 0 to 8.
  rows();
  screen::LocateCursor(1, 16);
  screen::PrintLine("CD Tunevox");
  EXPECT_EQ(rows(), std::make_pair(0, 8));
  screen::SetScreenMode(7, 1, 1);
  EXPECT_EQ(rows(), std::make_pair(0, 480)) << "a flip";
}

TEST_F(ScreenFixture, TextModeCells) {
  screen::SetScreenMode(12);
  screen::SetScreenMode(0);
  screen::SetForeground(14);
  screen::LocateCursor(25, 79);
  screen::PrintLine("abc");  // does not fit: the next row (a scroll), then a scroll again
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 24);
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(23), "abc");
  // Row 23 counts from 1, so its first cell is index 22 × 80; the colour set by SetForeground is
  // stored as that cell's attribute.
  EXPECT_EQ(video.Cells()[22 * 80].attribute, 14);
}

// Clipping keeps every visible pixel of a line and nothing beyond it. A line from x -10 to 700
// fills all 640 columns of row 5, and a zero-length line sets its one pixel.
TEST_F(ScreenFixture, LinesAreClippedAndIncludeTheirEnds) {
  screen::SetScreenMode(12);
  screen::SetForeground(9);
  screen::DrawLine(-10, 5, 700, 5);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(Pixel(x, 5), 9);
  EXPECT_EQ(Pixel(0, 4), 0);
  screen::DrawLine(10, 20, 10, 20);
  EXPECT_EQ(Pixel(10, 20), 9);
  screen::DrawLine(100, 100, 104, 98);  // end points included, one pixel per column
  EXPECT_EQ(Pixel(100, 100), 9);
  EXPECT_EQ(Pixel(104, 98), 9);
  // From (100, 100) to (104, 98) the line climbs 2 over 4 columns. Each column gets exactly one
  // pixel, and no column sits lower than the one before.
  int lastY = 100;
  for (int x = 100; x <= 104; ++x) {
    int count = 0;
    for (int y = 97; y <= 101; ++y) {
      if (Pixel(x, y) == 9) {
        ++count;
        EXPECT_LE(y, lastY) << "the line climbs steadily";
        lastY = y;
      }
    }
    EXPECT_EQ(count, 1) << x;
  }
  // The pen ends on the line's last point, in 1/256 pixel with the half-pixel 128 added.
  EXPECT_EQ(screen::CurrentDisplay().penX, 104 * 256 + 128);
  EXPECT_EQ(screen::CurrentDisplay().penY, 98 * 256 + 128);
  screen::DrawLine(-5, -5, 5, 5);  // enters the screen at the corner
  EXPECT_EQ(Pixel(0, 0), 9);
  EXPECT_EQ(Pixel(5, 5), 9);
  // The ends lie at the limits of 16-bit values, and the line still passes through (300, 300) on
  // its diagonal.
  screen::DrawLine(-32768, -32768, 32767, 32767);  // long lines cost only their visible part
  EXPECT_EQ(Pixel(300, 300), 9);
}

// ClearScreen puts the cursor on row 1 and the pen at mode 7's centre, 160.5 and 100.5. The macro
// angle goes back to 0, and the macro colour, set to 5 by C5, goes back to the foreground 3.
TEST_F(ScreenFixture, ClearScreenResetsCursorPenAndMacroState) {
  screen::SetScreenMode(7);
  screen::SetForeground(3);
  screen::DrawMacro("TA90 C5 BR10");
  screen::LocateCursor(10, 10);
  screen::ClearScreen();
  const auto& s = screen::CurrentDisplay();
  EXPECT_EQ(s.cursorRow, 1);
  EXPECT_EQ(s.penX, 160 * 256 + 128);
  EXPECT_EQ(s.penY, 100 * 256 + 128);
  EXPECT_EQ(s.macroAngle, 0);
  EXPECT_EQ(s.macroColour, 3);
  EXPECT_EQ(s.foreground, 3);
}

// Each call takes at most one key, in the order pushed. A plain character is one char, an extended
// key is 0 followed by its scan code, and ESC is character 27. Five calls make five host polls,
// whether or not a key was waiting.
TEST_F(ScreenFixture, PollKeyNeverWaits) {
  EXPECT_TRUE(screen::PollKey().empty());
  keyboard.Push({'p', 0});
  keyboard.Push({0, platform::scan::kUp});
  keyboard.Push({27, 1});
  EXPECT_EQ(screen::PollKey().view(), "p");
  const auto up = screen::PollKey();
  ASSERT_EQ(up.size, 2);
  EXPECT_EQ(up.chars[0], 0);
  EXPECT_EQ(static_cast<std::uint8_t>(up.chars[1]), platform::scan::kUp);
  EXPECT_EQ(screen::PollKey().view(), "\x1b");
  EXPECT_TRUE(screen::PollKey().empty());
  EXPECT_EQ(host.polls, 5);
}

// The fifteenth key fits and the sixteenth is refused; Peek leaves the first key in place, so Pop
// returns it again.
TEST(Keyboard, HoldsFifteenKeys) {
  platform::KeyboardBuffer k;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(k.Push({static_cast<std::uint8_t>('a' + i), 0}));
  EXPECT_FALSE(k.Push({'z', 0}));
  EXPECT_EQ(k.Peek()->character, 'a');
  EXPECT_EQ(k.size(), 15u);
  EXPECT_EQ(k.Pop()->character, 'a');
}

// The program comes from COMSPEC and the command is passed as given; without COMSPEC the program
// is an empty string. The shell's outcomes turn into stop messages, and a command of 124
// characters runs while one of 125 is refused.
TEST_F(ScreenFixture, RunShellUsesComspecAndRefusals) {
  setenv("COMSPEC", "/bin/true", 1);
  screen::RunShell("COMMAND.COM");
  ASSERT_EQ(shell.runs.size(), 1u);
  EXPECT_EQ(shell.runs[0].first, "/bin/true");
  EXPECT_EQ(shell.runs[0].second, "COMMAND.COM");
  // unsetenv drops COMSPEC again before the remaining calls.
  unsetenv("COMSPEC");
  screen::RunShell("X");
  EXPECT_EQ(shell.runs[1].first, "");
  shell.outcome = platform::ShellOutcome::OutOfMemory;
  EXPECT_EQ(StopMessage([] { screen::RunShell("COMMAND.COM"); }), "Out of memory");
  shell.outcome = platform::ShellOutcome::Refused;
  EXPECT_EQ(StopMessage([] { screen::RunShell("COMMAND.COM"); }), "Illegal function call");
  shell.outcome = platform::ShellOutcome::Ran;
  EXPECT_EQ(StopMessage([] { screen::RunShell(std::string(124, 'x')); }), "");
  EXPECT_EQ(StopMessage([] { screen::RunShell(std::string(125, 'x')); }), "Illegal function call");
}

// A name for the test's label and the call expected to stop the program; std::function lets
// lambdas of different types share one table.
struct IllegalCase {
  const char* name;
  std::function<void()> call;
};

class IllegalCalls : public ScreenFixture, public ::testing::WithParamInterface<IllegalCase> {};

// Mode 12 is set first, so cases that need another mode set it inside their own call.
TEST_P(IllegalCalls, StopTheProgram) {
  screen::SetScreenMode(12);
  EXPECT_EQ(StopMessage(GetParam().call), "Illegal function call");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, IllegalCalls,
    ::testing::Values(
        IllegalCase{"Mode3", [] { screen::SetScreenMode(3); }},
        IllegalCase{"Mode13", [] { screen::SetScreenMode(13, 0, 0); }},
        IllegalCase{"Mode7Page2", [] { screen::SetScreenMode(7, 2, 0); }},
        IllegalCase{"Mode7NegativePage", [] { screen::SetScreenMode(7, 0, -1); }},
        IllegalCase{"Mode12Page1", [] { screen::SetScreenMode(12, 0, 1); }},
        IllegalCase{"Mode0Page1", [] { screen::SetScreenMode(0, 1, 0); }},
        IllegalCase{"Colour16", [] { screen::SetForeground(16); }},
        IllegalCase{"ColourNegative", [] { screen::SetForeground(-1); }},
        IllegalCase{"Row31", [] { screen::LocateCursor(31, 1); }},
        IllegalCase{"Row0", [] { screen::LocateCursor(0, 1); }},
        IllegalCase{"Column81", [] { screen::LocateCursor(1, 81); }},
        IllegalCase{"Column0", [] { screen::LocateCursor(std::nullopt, 0); }},
        IllegalCase{"Mode7Column41", [] { screen::SetScreenMode(7); screen::LocateCursor(1, 41); }},
        IllegalCase{"LineInTextMode", [] { screen::SetScreenMode(0); screen::DrawLine(0, 0, 1, 1); }},
        IllegalCase{"MacroInTextMode", [] { screen::SetScreenMode(0); screen::DrawMacro("R1"); }},
        IllegalCase{"LongShellCommand", [] { screen::RunShell(std::string(125, 'c')); }},
        IllegalCase{"TooManyValues", [] { screen::PrintFormatted("##", {1, 2}); }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ScreenFixture, ADisplayWithoutGraphicsRefusesGraphicsModes) {
  // With graphics turned off, only the text mode 0 is accepted; mode 12 stops the program.
  video.SetGraphicsAvailable(false);
  EXPECT_EQ(StopMessage([] { screen::SetScreenMode(12); }), "Illegal function call");
  EXPECT_EQ(StopMessage([] { screen::SetScreenMode(0); }), "");
}

// The text read back from pixels reports, for every character it reads, the glyph drawn.
TEST_F(ScreenFixture, ReadBackMatchesTheGlyphDrawn) {
  // For every code from 1 to 255, in both graphics modes, one character is printed in the top-left
  // cell and read back. Codes can share a glyph, so the code point read need not be the code
  // printed. The check accepts any code whose glyph at this cell height equals the printed one's.
  for (const std::int16_t mode : {12, 7}) {
    screen::SetScreenMode(mode);
    const auto& m = video.mode();
    for (int code = 1; code < 256; ++code) {
      // 1 + code % 15 keeps the colour between 1 and 15, never 0.
      screen::SetForeground(static_cast<std::int16_t>(1 + code % 15));
      screen::LocateCursor(1, 1);
      const char c = static_cast<char>(code);
      screen::PrintLine(std::string_view(&c, 1));
      const char32_t read = host::ReadCell(video, 0, 0);
      ASSERT_NE(read, U'\uFFFD') << code;
      // Whatever code point it read, that character's glyph is the one on screen.
      int readCode = -1;
      for (int k = 0; k < 256; ++k) {
        if (host::kCp437[static_cast<std::size_t>(k)] == read) {
          const auto a = platform::Glyph(static_cast<std::uint8_t>(k), m.cellHeight);
          const auto b = platform::Glyph(static_cast<std::uint8_t>(code), m.cellHeight);
          if (std::equal(a.begin(), a.end(), b.begin())) readCode = k;
        }
      }
      EXPECT_GE(readCode, 0) << "mode " << mode << " code " << code;
    }
  }
  // Two colours in one cell read as neither.
  screen::SetScreenMode(12);
  screen::PrintLine("A");
  screen::SetForeground(4);
  screen::DrawLine(0, 15, 7, 15);
  // A line in colour 4 across pixel row 15 of the cell holding A puts a second colour in that
  // cell, so the read gives U+FFFD.
  EXPECT_EQ(host::ReadCell(video, 0, 0), U'\uFFFD');
}

}  // namespace
