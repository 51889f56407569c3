// The control panel and the screen saver against pictures modelled from their drawing
// steps, pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/video/font.h"
#include "screen/panel.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::ScreenFixture;

// A page and the few drawing steps the models need, written plainly.
struct Model {
  int w, h;
  std::vector<std::uint8_t> px;
  Model(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width * height), 0) {}
  void Set(int x, int y, std::uint8_t c) {
    if (x >= 0 && x < w && y >= 0 && y < h) px[static_cast<std::size_t>(y * w + x)] = c;
  }
  std::uint8_t At(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
  // Horizontal, vertical and 45-degree lines only: every pixel of them is determined.
  void Line(int x1, int y1, int x2, int y2, std::uint8_t c) {
    const int dx = (x2 > x1) - (x2 < x1);
    const int dy = (y2 > y1) - (y2 < y1);
    for (int x = x1, y = y1;; x += dx, y += dy) {
      Set(x, y, c);
      if (x == x2 && y == y2) break;
    }
  }
  void Text(int row, int column, std::string_view text, std::uint8_t c, int cell) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto glyph = platform::Glyph(static_cast<std::uint8_t>(text[i]), cell);
      for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool on = (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
          Set((column - 1 + static_cast<int>(i)) * 8 + x, (row - 1) * cell + y, on ? c : 0);
        }
      }
    }
  }
  void Flood(int x, int y, std::uint8_t fill, std::uint8_t border) {
    testing_support::PlainFlood(px, w, h, x, y, fill, border);
  }
};

Model PanelModel() {
  Model m(640, 480);
  for (int y = 1; y <= 239; ++y) m.Line(0, y, 639, y, 7);
  const std::string blank(48, ' ');
  m.Text(3, 16, blank, 12, 16);
  m.Text(4, 16, "                CDTunevox For DOS               ", 12, 16);
  m.Text(5, 16, blank, 9, 16);
  const char* help[] = {
      "     P : Play                F : Fast Forward   ", "     S : Stop                R : Rewind         ",
      "     A : Pause               E : Eject          ", "     C : Continue            D : Close          ",
      "     N : Next Track          X : Lock           ", "     L : Previous Track      Z : Unlock         ",
      "     Q : Quit              ESC : Shell To DOS   "};
  for (int k = 0; k < 7; ++k) m.Text(6 + k, 16, help[k], 9, 16);
  m.Text(13, 16, blank, 9, 16);
  m.Text(28, 30, "SPACE :", 14, 16);
  m.Text(28, 39, "ScreenSaver", 9, 16);
  const char* left = "PSACNLQ";
  const char* right = "FREDXZ";
  for (int k = 0; k < 7; ++k) {
    m.Text(6 + k, 21, std::string(1, left[k]), 14, 16);
    if (k < 6) m.Text(6 + k, 45, std::string(1, right[k]), 14, 16);
  }
  m.Text(12, 43, "ESC", 14, 16);
  const int frame[][5] = {
      {15, 247, 63, 385, 63}, {8, 639, 1, 639, 239},    {8, 638, 1, 638, 239},    {8, 1, 239, 638, 239},
      {8, 1, 238, 638, 238},  {15, 119, 208, 505, 208}, {15, 119, 209, 505, 209}, {15, 505, 209, 505, 31},
      {8, 119, 208, 119, 31}, {8, 118, 209, 118, 30},   {8, 119, 31, 505, 31},    {8, 119, 30, 505, 30},
      {15, 0, 1, 0, 239},     {15, 1, 1, 1, 239},       {15, 0, 1, 638, 1},       {15, 1, 0, 639, 0}};
  for (const auto& l : frame) m.Line(l[1], l[2], l[3], l[4], static_cast<std::uint8_t>(l[0]));
  for (int y = 260; y <= 295; ++y) m.Line(0, y, 639, y, 7);
  const int band[][5] = {{15, 0, 260, 639, 260},  {15, 0, 261, 639, 261}, {15, 1, 260, 1, 295},
                         {15, 0, 260, 0, 295},    {8, 0, 295, 639, 295},  {8, 0, 294, 639, 294},
                         {8, 638, 260, 638, 295}, {8, 639, 260, 639, 295}};
  for (const auto& l : band) m.Line(l[1], l[2], l[3], l[4], static_cast<std::uint8_t>(l[0]));
  return m;
}

class Panel : public ScreenFixture {
 protected:
  // The colour of the first lit pixel of a text cell (row and column from 1); 0 for none.
  int CellColour(int row, int column) const {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::uint8_t p = Pixel((column - 1) * 8 + x, (row - 1) * 16 + y, 0);
        if (p != 0) return static_cast<int>(p);
      }
    }
    return 0;
  }
  int Differences(const Model& m) const {
    int n = 0;
    for (int y = 0; y < m.h; ++y) {
      for (int x = 0; x < m.w; ++x) n += Pixel(x, y, 0) != m.At(x, y) ? 1 : 0;
    }
    return n;
  }
};

TEST_F(Panel, IsThePictureOfItsDrawingSteps) {
  screen::DrawControlPanel();
  EXPECT_EQ(Differences(PanelModel()), 0);
  // The crossings, named.
  EXPECT_EQ(Pixel(0, 0, 0), 0);
  EXPECT_EQ(Pixel(638, 1, 0), 15);
  EXPECT_EQ(Pixel(0, 239, 0), 15);
  EXPECT_EQ(Pixel(1, 239, 0), 15);
  EXPECT_EQ(Pixel(2, 239, 0), 8);
  EXPECT_EQ(Pixel(0, 295, 0), 8);
  EXPECT_EQ(Pixel(638, 260, 0), 8);
  EXPECT_EQ(Pixel(639, 260, 0), 8);
  EXPECT_EQ(Pixel(505, 30, 0), 8);
  EXPECT_EQ(Pixel(505, 31, 0), 8);
  EXPECT_EQ(Pixel(504, 100, 0), 7);  // the key box's right edge is one white column
  EXPECT_EQ(Pixel(505, 100, 0), 15);
  EXPECT_EQ(Pixel(247, 63, 0), 15);  // the underline on the title's bottom pixel row
  EXPECT_EQ(Pixel(385, 63, 0), 15);
  EXPECT_EQ(Pixel(246, 63, 0), 0);
  // Rows 16 and 20 are black, ready for the readout and the status line.
  for (int x = 0; x < 640; ++x) ASSERT_EQ(Pixel(x, 248, 0), 0);
  const auto& s = screen::CurrentDisplay();
  EXPECT_EQ(s.mode, 12);
  EXPECT_EQ(s.foreground, 10);
  EXPECT_EQ(s.cursorRow, 16);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_NE(Row(6).find("█�     P : Play                F : Fast Forward   �█"), std::string::npos);
}

TEST_F(Panel, KeyNamesAreYellowAndTheRestLightBlue) {
  screen::DrawControlPanel();
  const auto colourOf = [&](int row, int column) { return CellColour(row, column); };
  for (int row = 6; row <= 12; ++row) {
    EXPECT_EQ(colourOf(row, 21), 14) << row;
    EXPECT_EQ(colourOf(row, 23), 9) << row;  // the colon
    EXPECT_EQ(colourOf(row, 45), 14) << row;
    EXPECT_EQ(colourOf(row, 25), 9) << row;
  }
  EXPECT_EQ(colourOf(12, 43), 14);
  EXPECT_EQ(colourOf(12, 44), 14);
}

// Where the panel names each key, as a host that makes the words controls finds them:
// the key name in yellow where the label starts, the label's cells written and none after.
TEST_F(Panel, EachKeyLabelLiesWhereItIsDrawn) {
  screen::DrawControlPanel();
  const auto colourOf = [&](int row, int column) { return CellColour(row, column); };
  std::string keys;
  for (const screen::PanelKeyLabel& l : screen::PanelKeyLabels()) {
    keys += std::string(l.key) + " ";
    EXPECT_EQ(colourOf(l.row, l.column), 14) << l.label;
    EXPECT_NE(colourOf(l.row, l.column + l.width - 1), 0) << l.label;
    EXPECT_EQ(colourOf(l.row, l.column + l.width), 0) << l.label;
    EXPECT_EQ(colourOf(l.row, l.column - 1), 0) << l.label;
    if (l.key != "SPACE") {
      EXPECT_NE(Row(l.row).find(std::string(l.label)), std::string::npos) << l.label;
    }
  }
  EXPECT_EQ(keys, "P F S R A E C D N X L Z Q ESC SPACE ");
}

TEST_F(Panel, IsTheSameWhateverTheStateItIsDrawnFrom) {
  screen::DrawControlPanel();
  const std::vector<std::uint8_t> first(video.Page(0).begin(), video.Page(0).end());
  screen::SetScreenMode(7, 1, 0);
  screen::SetForeground(3);
  screen::DrawMacro("TA30 C5 R50 P2,2");
  screen::LocateCursor(20, 30);
  screen::DrawControlPanel();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), video.Page(0).begin()));
  screen::SetScreenMode(12);
  screen::SetForeground(4);
  screen::DrawLine(0, 400, 639, 400);  // in mode 12 already: step 1's clear does the work
  screen::DrawControlPanel();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), video.Page(0).begin()));
}

Model SaverFrameAtAngleZero() {
  Model m(320, 200);
  m.Line(190, 75, 244, 75, 1);
  m.Line(244, 75, 244, 30, 1);
  m.Line(244, 30, 190, 30, 1);
  m.Line(190, 30, 190, 75, 1);
  m.Flood(210, 55, 1, 1);
  m.Line(210, 55, 190, 75, 1);
  m.Line(190, 75, 170, 95, 2);
  m.Line(170, 95, 224, 95, 2);
  m.Line(224, 95, 244, 75, 2);
  m.Line(244, 75, 190, 75, 2);
  m.Flood(190, 80, 2, 2);
  m.Line(190, 80, 190, 75, 2);
  m.Line(190, 75, 170, 95, 4);
  m.Line(170, 95, 170, 50, 4);
  m.Line(170, 50, 190, 30, 4);
  m.Line(190, 30, 190, 75, 4);
  m.Flood(185, 75, 4, 4);
  m.Text(1, 16, "CD Tunevox", 15, 8);
  return m;
}

// One frame of the saver at `angle`, from the figure's drawing steps: each move turned by
// the angle with mode 7's pixel aspect (x' = x cos + y sin / a, y' = y cos - x sin a, in
// single precision), rounded to 1/256 of a pixel on a pen that starts at the centre with
// half fractions; lines and paints as plainly as they can be written.
Model SaverFrame(int angle) {
  struct Step {
    char kind;  // 'M' move and draw, 'B' move only, 'C' colour, 'P' paint
    int a, b;
  };
  // clang-format off
  const Step figure[] = {
      {'B', 30, 0}, {'B', 0, -25}, {'C', 1, 0}, {'M', 54, 0}, {'M', 0, -45}, {'M', -54, 0}, {'M', 0, 45},
      {'B', 20, -20}, {'P', 1, 1}, {'M', -20, 20}, {'C', 2, 0}, {'M', -20, 20}, {'M', 54, 0}, {'M', 20, -20},
      {'M', -54, 0}, {'B', 0, 5}, {'P', 2, 2}, {'M', 0, -5}, {'C', 4, 0}, {'M', -20, 20}, {'M', 0, -45},
      {'M', 20, -20}, {'M', 0, 45}, {'B', -5, 0}, {'P', 4, 4}};
  // clang-format on
  Model m(320, 200);
  const float theta = static_cast<float>(angle) * 3.14159265f / 180.0f;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  const float a = 213.0f / 256.0f;
  std::int64_t x = 160 * 256 + 128;  // in 1/256 pixel
  std::int64_t y = 100 * 256 + 128;
  const auto whole = [](std::int64_t v) { return static_cast<std::int64_t>(std::floor(static_cast<double>(v) / 256)); };
  std::uint8_t colour = 15;
  for (const Step& step : figure) {
    if (step.kind == 'C') {
      colour = static_cast<std::uint8_t>(step.a);
    } else if (step.kind == 'P') {
      m.Flood(static_cast<int>(whole(x)), static_cast<int>(whole(y)), static_cast<std::uint8_t>(step.a),
              static_cast<std::uint8_t>(step.b));
    } else {
      const float mx = static_cast<float>(step.a);
      const float my = static_cast<float>(step.b);
      const std::int64_t nx = x + std::llround(static_cast<double>(mx * c + my * s / a) * 256.0);
      const std::int64_t ny = y + std::llround(static_cast<double>(my * c - mx * s * a) * 256.0);
      if (step.kind == 'M')
        testing_support::PlainLine(m.px, m.w, m.h, whole(x), whole(y), whole(nx), whole(ny), colour);
      x = nx;
      y = ny;
    }
  }
  m.Text(1, 16, "CD Tunevox", 15, 8);
  return m;
}

// Runs the saver, keeping the picture on show at every poll, and presses `key` at poll
// number `stopAt`.
class Saver : public ScreenFixture {
 protected:
  std::vector<std::vector<std::uint8_t>> Run(int stopAt, platform::BiosKey key = {'p', 0}) {
    std::vector<std::vector<std::uint8_t>> shown;
    host.onPoll = [&] {
      const auto page = video.Page(video.visiblePage());
      shown.emplace_back(page.begin(), page.end());
      if (static_cast<int>(shown.size()) == stopAt) keyboard.Push(key);
    };
    screen::DrawControlPanel();
    screen::RunScreenSaver();
    host.onPoll = nullptr;
    return shown;
  }
};

TEST_F(Saver, FirstFrameIsTheModelledBox) {
  const auto shown = Run(2);
  ASSERT_EQ(shown.size(), 2u);
  for (const std::uint8_t p : shown[0]) ASSERT_EQ(p, 0) << "the first pass shows the blank page 0";
  const Model m = SaverFrameAtAngleZero();
  int differences = 0;
  for (std::size_t i = 0; i < m.px.size(); ++i) differences += shown[1][i] != m.px[i] ? 1 : 0;
  EXPECT_EQ(differences, 0);
}

TEST_F(Saver, RepeatsAfterTwentyFourFramesAndEndsInMode12) {
  const auto shown = Run(27, {0, platform::scan::kF1});
  ASSERT_EQ(shown.size(), 27u);
  EXPECT_EQ(shown[1], shown[25]);
  EXPECT_NE(shown[1], shown[2]);
  EXPECT_NE(shown[1], shown[13]);
  const auto& s = screen::CurrentDisplay();
  EXPECT_EQ(s.mode, 12);
  EXPECT_EQ(s.visiblePage, 0);
  EXPECT_EQ(s.foreground, 15);
  EXPECT_EQ(s.cursorRow, 1);
  for (const std::uint8_t p : video.Page(0)) ASSERT_EQ(p, 0);
  EXPECT_EQ(keyboard.size(), 0u) << "the key that ended it is used up";
}

TEST_F(Saver, EveryFrameIsTheModelledBoxTurned) {
  const auto shown = Run(25);
  ASSERT_EQ(shown.size(), 25u);
  EXPECT_EQ(SaverFrame(0).px, SaverFrameAtAngleZero().px) << "the turning model agrees with the plain one";
  for (int frame = 0; frame < 24; ++frame) {
    const Model m = SaverFrame(15 * frame);
    int differences = 0;
    for (std::size_t i = 0; i < m.px.size(); ++i)
      differences += shown[static_cast<std::size_t>(frame + 1)][i] != m.px[i];
    EXPECT_EQ(differences, 0) << "the frame at " << 15 * frame << " degrees";
  }
}

TEST_F(Saver, EveryRunStartsAtAngleZero) {
  const auto first = Run(2);
  const auto again = Run(2);
  EXPECT_EQ(first[1], again[1]);
}

}  // namespace
