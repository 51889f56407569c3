#pragma once
#include <cstdint>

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

}  // namespace screen
