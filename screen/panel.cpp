// The control panel screen.
#include "screen/panel.h"

#include <array>
#include <string_view>

#include "screen/display.h"

namespace screen {
namespace {

constexpr std::string_view kBlankLine = "                                                ";
constexpr std::string_view kTitle = "                CDTunevox For DOS               ";
// Printed from column 16 on rows 6 to 12, so a key's index in its line fixes its screen column:
// index 5 gives column 21 and index 29 gives column 45, the columns kKeyNames and PanelKeyLabels
// use.
constexpr std::array<std::string_view, 7> kHelpLines = {
    "     P : Play                F : Fast Forward   ", "     S : Stop                R : Rewind         ",
    "     A : Pause               E : Eject          ", "     C : Continue            D : Close          ",
    "     N : Next Track          X : Lock           ", "     L : Previous Track      Z : Unlock         ",
    "     Q : Quit              ESC : Shell To DOS   ",
};

// Each key name is printed again in colour 14 over its letters in the help line, so its row and
// columns must match kHelpLines: "ESC" starts at index 27, hence column 43.
struct KeyName {
  std::int16_t row;
  std::string_view left;
  std::string_view right;
  std::int16_t rightColumn;
};
constexpr std::array<KeyName, 7> kKeyNames = {{
    {6, "P", "F", 45},
    {7, "S", "R", 45},
    {8, "A", "E", 45},
    {9, "C", "D", 45},
    {10, "N", "X", 45},
    {11, "L", "Z", 45},
    {12, "Q", "ESC", 43},
}};

// One line of a frame: its colour, then both end points in pixels.
struct FrameLine {
  std::int16_t colour, x1, y1, x2, y2;
};
// The panel's and the key box's frames, in drawing order: later lines cover earlier ones.
constexpr std::array<FrameLine, 16> kPanelFrame = {{
    {15, 247, 63, 385, 63},
    {8, 639, 1, 639, 239},
    {8, 638, 1, 638, 239},
    {8, 1, 239, 638, 239},
    {8, 1, 238, 638, 238},
    {15, 119, 208, 505, 208},
    {15, 119, 209, 505, 209},
    {15, 505, 209, 505, 31},
    {8, 119, 208, 119, 31},
    {8, 118, 209, 118, 30},
    {8, 119, 31, 505, 31},
    {8, 119, 30, 505, 30},
    {15, 0, 1, 0, 239},
    {15, 1, 1, 1, 239},
    {15, 0, 1, 638, 1},
    {15, 1, 0, 639, 0},
}};
// The lines around the band filled over rows 260 to 295, below the panel.
constexpr std::array<FrameLine, 8> kBandFrame = {{
    {15, 0, 260, 640, 260},
    {15, 0, 261, 640, 261},
    {15, 1, 260, 1, 295},
    {15, 0, 260, 0, 295},
    {8, 0, 295, 640, 295},
    {8, 0, 294, 640, 294},
    {8, 638, 260, 638, 295},
    {8, 639, 260, 639, 295},
}};

// SetForeground is called before each line, so the foreground left afterwards is the last line's
// colour.
void DrawFrame(std::span<const FrameLine> lines) {
  for (const FrameLine& l : lines) {
    SetForeground(l.colour);
    DrawLine(l.x1, l.y1, l.x2, l.y2);
  }
}

// Horizontal lines across the full width, one per row with both ends included, in the current
// foreground.
void FillRows(std::int16_t from, std::int16_t to) {
  for (std::int16_t y = from; y <= to; ++y) DrawLine(0, y, 640, y);
}

// The saver prompt's row and columns are shared with PanelKeyLabels so that the label's cells
// match what DrawControlPanel prints.
constexpr std::int16_t kHelpColumn = 16;
constexpr std::int16_t kSaverRow = 28;
constexpr std::int16_t kSaverColumn = 30;
constexpr std::int16_t kSaverNameColumn = 39;
constexpr std::string_view kSaverName = "ScreenSaver";

}  // namespace

// For the first help line the run at index 5 ends where two blanks follow "P : Play", giving row
// 6, column 21, width 8, key "P"; the next run starts at index 29, giving column 45, width 16, key
// "F". The views point into constant strings, so they stay valid for the program's life.
std::vector<PanelKeyLabel> PanelKeyLabels() {
  // Each help line's labels are the runs of text between gaps of two spaces or more; a
  // label's key is its first word.
  std::vector<PanelKeyLabel> labels;
  for (std::size_t k = 0; k < kHelpLines.size(); ++k) {
    const std::string_view line = kHelpLines[k];
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string_view::npos) {
      std::size_t end = line.find("  ", at);
      if (end == std::string_view::npos) end = line.size();
      const std::string_view label = line.substr(at, end - at);
      labels.push_back({static_cast<std::int16_t>(6 + k), static_cast<std::int16_t>(kHelpColumn + at),
                        static_cast<std::int16_t>(label.size()), label.substr(0, label.find(' ')), label});
      at = end;
    }
  }
  // The SPACE label spans "SPACE :" at column 30 through the end of "ScreenSaver", 39 + 11 - 30 =
  // 20 cells; its text is written out here because the screen prints the two parts apart.
  labels.push_back({kSaverRow, kSaverColumn,
                    static_cast<std::int16_t>(kSaverNameColumn + kSaverName.size() - kSaverColumn), "SPACE",
                    "SPACE : ScreenSaver"});
  return labels;
}

void DrawControlPanel() {
  ClearScreen();
  SetScreenMode(12);
  // The grey background over rows 1 to 239 goes down first, so text and frames are drawn over it.
  SetForeground(7);
  FillRows(1, 239);

  SetForeground(12);
  LocateCursor(3, 16);
  PrintLine(kBlankLine);
  LocateCursor(4, 16);
  PrintLine(kTitle);

  SetForeground(9);
  LocateCursor(5, 16);
  PrintLine(kBlankLine);
  for (std::int16_t k = 1; k <= 7; ++k) {
    LocateCursor(static_cast<std::int16_t>(5 + k), kHelpColumn);
    PrintLine(kHelpLines[static_cast<std::size_t>(k - 1)]);
  }
  LocateCursor(13, 16);
  PrintLine(kBlankLine);

  SetForeground(14);
  LocateCursor(kSaverRow, kSaverColumn);
  PrintLine("SPACE :");
  LocateCursor(kSaverRow, kSaverNameColumn);
  SetForeground(9);
  PrintLine(kSaverName);

  SetForeground(14);
  for (const KeyName& k : kKeyNames) {
    LocateCursor(k.row, 21);
    PrintLine(k.left);
    LocateCursor(k.row, k.rightColumn);
    PrintLine(k.right);
  }
  LocateCursor(13, 16);
  PrintLine(kBlankLine);

  DrawFrame(kPanelFrame);
  // DrawFrame left the last frame line's colour selected, so the band's colour is set again before
  // it is filled.
  SetForeground(7);
  FillRows(260, 295);
  DrawFrame(kBandFrame);

  PrintLine("");
  PrintLine("");
  SetForeground(10);
}

}  // namespace screen
