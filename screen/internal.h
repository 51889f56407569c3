#pragma once
// The display module's state shared by its files.
#include "platform/video/adapter.h"
#include "screen/display.h"
#include "screen/raster.h"

namespace screen {

struct DisplayModule {
  DisplayState state;
  platform::VideoAdapter* adapter = nullptr;
  platform::KeyboardBuffer* keyboard = nullptr;
  platform::ShellLauncher* shell = nullptr;
  platform::HostPort* host = nullptr;
  Painter painter;
  // cos and sin of the macro angle, worked out once per angle.
  std::int16_t trigAngle = 0;
  float cosine = 1.0f;
  float sine = 0.0f;
};

DisplayModule& Module();
platform::VideoAdapter& Adapter();
// The active page as a drawing surface (graphics modes only).
Surface ActiveSurface();
// Prints characters at the cursor by the printing rules, moving the cursor on: past the
// last column, printing goes on at column 1 of the next row.
void PrintText(std::string_view text);
// A new line by the printing rules: down one row, or scroll at the bottom of the text area.
void NewLine();
// Places the pen at a whole pixel with both fractions one half.
void PlacePen(std::int64_t x, std::int64_t y);

inline constexpr std::int64_t kPenHalf = 128;

}  // namespace screen
