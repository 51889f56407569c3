// Formatted printing and the drawing macro language.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>

#include "player/cdaudio_main.h"
#include "screen/raster.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::ScreenFixture;
using testing_support::StopMessage;

class Formatted : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    screen::SetScreenMode(12);
  }
  // Row 5 is cleared with 80 blanks before each print, so the returned row holds this print alone.
  // Row drops trailing blanks, as the short expected strings show.
  std::string Print(std::string_view mask, std::initializer_list<std::int32_t> values) {
    screen::LocateCursor(5, 1);
    screen::PrintLine(std::string(80, ' '));
    screen::LocateCursor(5, 1);
    screen::PrintFormatted(mask, values);
    return Row(5);
  }
};

TEST_F(Formatted, Fields) {
  struct Case {
    std::string_view mask;
    std::vector<std::int32_t> values;
    std::string text;
  };
  // A run of n # is a field n wide, right-aligned. A value that needs more room is printed whole
  // after a %, and the text after it moves right. -2147483647 - 1 spells the lowest int32, since
  // 2147483648 on its own does not fit in int.
  const std::vector<Case> cases = {
      {"##", {5}, " 5"},
      {"##", {42}, "42"},
      {"##", {0}, " 0"},
      {"##", {100}, "%100"},
      {"###", {-5}, " -5"},
      {"##", {-12}, "%-12"},
      {"A## B##", {100, 5}, "A%100 B 5"},  // the rest of the line moves right
      {"x#y", {7}, "x7y"},
      {"[##############]", {-5}, "[            -5]"},  // wider than any value
      {"T:##:##", {3, 5}, "T: 3: 5"},                  // times are not padded with zeros
      {"#", {-2147483647 - 1}, "%-2147483648"},
  };
  for (const Case& c : cases) {
    screen::LocateCursor(5, 1);
    screen::PrintLine(std::string(80, ' '));
    screen::LocateCursor(5, 1);
    // PrintFormatted takes an initializer_list, which cannot be built from a vector's run-time
    // size, so the one- and two-value calls are spelled out.
    switch (c.values.size()) {
      case 1: screen::PrintFormatted(c.mask, {c.values[0]}); break;
      default: screen::PrintFormatted(c.mask, {c.values[0], c.values[1]}); break;
    }
    EXPECT_EQ(Row(5), c.text) << c.mask;
  }
}

TEST_F(Formatted, TheReadoutMaskLeavesTheCursorBehindIt) {
  // Seven fields fill the 62-character mask. The cursor ends on the same row at column 63, one
  // past the mask. find gives 0-based indices, so Disc starts at column 17.
  EXPECT_EQ(player::kReadoutMask.size(), 62u);
  screen::LocateCursor(16, 1);
  screen::PrintFormatted(player::kReadoutMask, {12, 34, 5, 6, 7, 45, 40});
  EXPECT_EQ(Row(16), "                Disc - 12:34    Track - 5  6: 7    Vol - 45:40");
  EXPECT_EQ(screen::CurrentDisplay().cursorRow, 16);
  EXPECT_EQ(screen::CurrentDisplay().cursorColumn, 63);
  EXPECT_EQ(Row(16).find("Disc"), 16u);
  EXPECT_EQ(Row(16).find("Track"), 32u);
  EXPECT_EQ(Row(16).find("Vol"), 51u);
}

class Macro : public ScreenFixture {
 protected:
  // Shifting off the 8 fraction bits gives the whole pixel, rounded down.
  std::pair<std::int64_t, std::int64_t> Pen() const {
    const auto& s = screen::CurrentDisplay();
    return {s.penX >> 8, s.penY >> 8};
  }
};

// ClearScreen puts the pen at the centre: 160.5, 100.5 in mode 7 and 320.5, 240.5 in mode 12.
// Case, tabs and spaces are read loosely, so br 3 0 is BR30 and L- 4 is L-4. In mode 7 an upward
// move is scaled by 213/256, so TA90 R10 climbs 8.32, from 100.5 to 92.18, pen row 92; mode 12
// climbs the full 10.
TEST_F(Macro, MovesFromTheCentre) {
  struct Case {
    std::int16_t mode;
    std::string_view macro;
    std::int64_t x, y;
  };
  for (const Case c : {Case{7, "BR30", 190, 100}, Case{7, "TA90 R10", 160, 92}, Case{12, "TA90 R10", 320, 230},
                       Case{7, "br 3 0", 190, 100}, Case{7, "\tBu25 bR30", 190, 75}, Case{12, "E10", 330, 230},
                       Case{12, "F", 321, 241}, Case{12, "G+5H5", 310, 240}, Case{12, "L-4", 324, 240},
                       Case{12, "L- 4", 324, 240}, Case{12, "TA-90 R10", 320, 250}, Case{12, "TA180 U10", 320, 250},
                       // mode 7's aspect 213/256 divides the turned move: -10 / a = -12.02 pixels
                       Case{7, "TA90 U10", 148, 100}}) {
    screen::SetScreenMode(c.mode);
    screen::ClearScreen();
    screen::DrawMacro(c.macro);
    EXPECT_EQ(Pen(), std::make_pair(c.x, c.y)) << c.macro << " in mode " << c.mode;
  }
}

// BR30 moves without drawing, so page 0 stays all 0. In C4 BU5 R3 the B covers only U5, so R3
// draws from (190, 95) to (193, 95) while (190, 97), on the skipped path, stays blank.
TEST_F(Macro, PenUpDrawsNothingAndAppliesToOneMove) {
  screen::SetScreenMode(7);
  screen::ClearScreen();
  screen::DrawMacro("BR30");
  for (std::uint8_t p : video.Page(0)) ASSERT_EQ(p, 0);
  screen::DrawMacro("C4 BU5 R3");
  EXPECT_EQ(Pixel(190, 95), 4);
  EXPECT_EQ(Pixel(193, 95), 4);
  EXPECT_EQ(Pixel(190, 97), 0);
}

TEST_F(Macro, RotatedLineIsDrawnAsDrawLineDrawsIt) {
  screen::SetScreenMode(7);
  screen::ClearScreen();
  // At 90 degrees R points up, and in mode 7 the 10 steps become about 8 pixel rows, so column 160
  // is set from row 100 up to 92 and nowhere else.
  screen::DrawMacro("C2 TA90 R10");
  for (int y = 92; y <= 100; ++y) EXPECT_EQ(Pixel(160, y), 2) << y;
  EXPECT_EQ(Pixel(160, 91), 0);
  EXPECT_EQ(Pixel(161, 96), 0);
}

// Each R1 at 30 degrees adds cos 30 × 256, rounded to 222, and sin 30 × 256 = 128, in 1/256 pixel,
// with nothing lost between moves. So x = 320.5 + 30 × 222 / 256 = 346.52 and y = 240.5 - 30 × 128
// / 256 = 225.5, and the pen reads (346, 225).
TEST_F(Macro, FractionsCarry) {
  screen::SetScreenMode(12);
  screen::ClearScreen();
  // Thirty moves of one pixel at 30 degrees: the pen is the exact position rounded.
  std::string macro = "TA30";
  for (int i = 0; i < 30; ++i) macro += "R1";
  screen::DrawMacro(macro);
  const float c = std::cos(30.0f * 3.14159265358979f / 180.0f);
  const float s = std::sin(30.0f * 3.14159265358979f / 180.0f);
  const double exactX = 320.5 + 30 * std::round(static_cast<double>(c) * 256) / 256;
  const double exactY = 240.5 - 30 * std::round(static_cast<double>(s) * 256) / 256;
  EXPECT_EQ(Pen(), std::make_pair(static_cast<std::int64_t>(std::floor(exactX)),
                                  static_cast<std::int64_t>(std::floor(exactY))));
  EXPECT_EQ(Pen(), std::make_pair(std::int64_t{346}, std::int64_t{225}));
}

TEST_F(Macro, PaintFillsUpToTheBorder) {
  screen::SetScreenMode(12);
  screen::ClearScreen();
  // Starting from (320, 240), BR10 goes to x 330; U10, L20, D20, R20 and U10 then outline the
  // square from (310, 230) to (330, 250), and BL10 brings the pen back to the centre.
  screen::DrawMacro("C3 BR10 U10 L20 D20 R20 U10 BL10");  // a square outline in 3, pen inside
  screen::DrawMacro("P5,3");
  EXPECT_EQ(Pixel(320, 240), 5);
  EXPECT_EQ(Pixel(311, 231), 5);
  EXPECT_EQ(Pixel(310, 230), 3);  // the border stays
  EXPECT_EQ(Pixel(309, 240), 0);  // outside stays
  // On a pixel of the border colour nothing is painted.
  std::vector<std::uint8_t> before(video.Page(0).begin(), video.Page(0).end());
  screen::DrawMacro("BR10 P1,3");
  EXPECT_TRUE(std::equal(before.begin(), before.end(), video.Page(0).begin()));
  // Nor with the pen off the screen.
  screen::DrawMacro("BR1000 P1,3");
  EXPECT_TRUE(std::equal(before.begin(), before.end(), video.Page(0).begin()));
  // P1,1 on a pixel already 1 paints nothing.
  screen::ClearScreen();
  Fill(1);
  screen::DrawMacro("P1,1");
  for (std::uint8_t p : video.Page(0)) ASSERT_EQ(p, 1);
  // A fill of an open screen reaches every pixel, and a fill in the fill colour too.
  Fill(0);
  screen::DrawMacro("P6,9");
  for (std::uint8_t p : video.Page(0)) ASSERT_EQ(p, 6);
  screen::DrawMacro("P6,9");
  for (std::uint8_t p : video.Page(0)) ASSERT_EQ(p, 6);
}

// Colours run 0 to 15, angles -360 to 360 and distances up to 32767. Letters such as Q, X and M, a
// missing number or comma, or a stray character all stop the program. An empty macro is accepted.
TEST_F(Macro, MalformedMacrosStopTheProgram) {
  screen::SetScreenMode(12);
  for (const std::string_view bad : {"Q",      "C",  "C16", "C-1", "P1", "P1 1", "P1,",    "P,1",    "P16,1", "TA361",
                                     "TA-361", "TA", "T",   "TB5", "U-", "R+",   "R99999", "M10,10", "X",     "R1;"}) {
    EXPECT_EQ(StopMessage([&] { screen::DrawMacro(bad); }), "Illegal function call") << bad;
  }
  EXPECT_EQ(StopMessage([] { screen::DrawMacro("TA360 TA-360 R32767 L32767 U1"); }), "");
  EXPECT_EQ(StopMessage([] { screen::DrawMacro(""); }), "");
}

TEST_F(Macro, FarMovesStayBoundedAndCheap) {
  screen::SetScreenMode(12);
  std::string macro;
  // 2000 moves of 32767 at 45 degrees would carry the pen about 46 million pixels along each axis.
  // The checks ask that it stay within 2^24, about 16.8 million, and that the run take under a
  // second.
  for (int i = 0; i < 2000; ++i) macro += "TA45 R32767 ";
  const auto start = std::chrono::steady_clock::now();
  screen::DrawMacro(macro);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(1));  // only the visible part of a line is walked
  EXPECT_LE(std::abs(Pen().first), std::int64_t{1} << 24);
  EXPECT_LE(std::abs(Pen().second), std::int64_t{1} << 24);
  // Coming back from far away draws on screen again.
  screen::ClearScreen();
  // BL32767 twice puts the pen 65534 pixels left of the centre. The two drawn moves bring it back
  // to x 320, and the part on screen covers row 240 from column 0.
  screen::DrawMacro("BL32767 BL32767 C9 R32767 R32767");
  EXPECT_EQ(Pixel(0, 240), 9);
  EXPECT_EQ(Pixel(320, 240), 9);
}

}  // namespace

namespace {

// The paint fill against the plainest flood fill there is, on random pictures.
TEST(Paint, AgreesWithAPlainFloodFill) {
  // The 300 random pictures are 8 to 67 wide and 8 to 47 high. With only four colours, the border,
  // the fill and the start pixel often coincide, which covers starting on the border and filling
  // with the border colour.
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    const int w = 8 + static_cast<int>(random() % 60);
    const int h = 8 + static_cast<int>(random() % 40);
    std::vector<std::uint8_t> page(static_cast<std::size_t>(w * h));
    for (auto& p : page) p = static_cast<std::uint8_t>(random() % 4);  // colours 0-3, some of them border
    const auto border = static_cast<std::uint8_t>(random() % 4);
    const auto fill = static_cast<std::uint8_t>(random() % 4);
    const int x = static_cast<int>(random() % static_cast<unsigned>(w));
    const int y = static_cast<int>(random() % static_cast<unsigned>(h));
    std::vector<std::uint8_t> expected = page;
    testing_support::PlainFlood(expected, w, h, x, y, fill, border);
    screen::Painter painter;
    painter.Paint(screen::Surface{page, w, h}, x, y, fill, border);
    ASSERT_EQ(page, expected) << "round " << round;
  }
}

}  // namespace

namespace {

// Lines against the plainest drawing there is: every step along the major axis, the minor
// coordinate worked out exactly, drawn where it lands on the surface.
TEST(Line, AgreesWithThePlainPerStepFormula) {
  std::mt19937 random(5);
  // A coordinate lies in -size to 2 × size - 1, so many ends fall off the surface and clipping is
  // checked along with drawing.
  const auto coordinate = [&](int size) { return static_cast<std::int64_t>(random() % (3 * size)) - size; };
  for (int round = 0; round < 2000; ++round) {
    const int w = 1 + static_cast<int>(random() % 40);
    const int h = 1 + static_cast<int>(random() % 30);
    const std::int64_t x1 = coordinate(w), y1 = coordinate(h), x2 = coordinate(w), y2 = coordinate(h);
    std::vector<std::uint8_t> page(static_cast<std::size_t>(w * h));
    std::vector<std::uint8_t> expected = page;
    testing_support::PlainLine(expected, w, h, x1, y1, x2, y2, 7);
    screen::PlotLine(screen::Surface{page, w, h}, x1, y1, x2, y2, 7);
    ASSERT_EQ(page, expected) << "round " << round << ": (" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2
                              << ") on " << w << " x " << h;
  }
}

}  // namespace
