#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace screen {

// Draws the player's control panel from scratch in mode 12. Returns with pages 0 and 0,
// foreground 10 selected and the cursor at row 16, column 1.
void DrawControlPanel();

// Runs the rotating-box animation until a key is pressed; the key is used up. Returns in
// mode 12, blank, foreground 15, cursor at row 1, column 1.
void RunScreenSaver();

// One frame of the saver on the active page of mode 7: the page cleared, the box turned
// by `angle` degrees, the caption.
void DrawScreenSaverFrame(std::int16_t angle);

// Where the panel names a key: the text cells of its label ("P : Play"), row and column
// from 1, for a host that makes the panel's words controls. The key as the panel writes
// it ("P", "ESC", "SPACE").
struct PanelKeyLabel {
  std::int16_t row;
  std::int16_t column;
  std::int16_t width;
  std::string_view key;
  std::string_view label;
};
std::vector<PanelKeyLabel> PanelKeyLabels();

}  // namespace screen
