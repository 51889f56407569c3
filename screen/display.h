#pragma once
// The display and keyboard services: the program's only contact with the screen, the
// keyboard and the command interpreter. One display state serves the whole program.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/dos/shell.h"
#include "platform/host_port.h"
#include "platform/keyboard/keyboard.h"
#include "platform/video/adapter.h"
#include "screen/stop.h"

namespace screen {

struct DisplayState {
  std::int16_t mode = 0;
  std::int16_t activePage = 0;
  std::int16_t visiblePage = 0;
  std::int16_t foreground = 7;
  std::int16_t cursorRow = 1;  // 1-based
  std::int16_t cursorColumn = 1;
  // The pen in 1/256 pixel: whole position times 256 plus the fraction.
  std::int64_t penX = 0;
  std::int64_t penY = 0;
  std::int16_t macroColour = 7;
  std::int16_t macroAngle = 0;
};

// What PollKey returns: nothing, one character, or character 0 and a scan code.
struct KeyString {
  std::uint8_t size = 0;
  std::array<char, 2> chars{};
  std::string_view view() const { return std::string_view(chars.data(), size); }
  bool empty() const { return size == 0; }
};

// Connects the services to the machine's video adapter, keyboard buffer, command
// interpreter launcher and host. The display state starts as the program finds it.
void DisplayAttach(platform::VideoAdapter& adapter, platform::KeyboardBuffer& keyboard, platform::ShellLauncher& shell,
                   platform::HostPort& host);
// Lets go of the machine attached last: calls after this find nothing attached.
void DisplayDetach();
const DisplayState& CurrentDisplay();

void SetScreenMode(std::int16_t mode);
void SetScreenMode(std::int16_t mode, std::int16_t activePage, std::int16_t visiblePage);
void SetForeground(std::int16_t colour);
// The row may be left out: the cursor moves within its row.
void LocateCursor(std::optional<std::int16_t> row, std::int16_t column);
void PrintLine(std::string_view text);
void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void ClearScreen();
KeyString PollKey();
void RunShell(std::string_view command);
void PrintFormatted(std::string_view mask, std::initializer_list<std::int32_t> values);
void DrawMacro(std::string_view macro);

}  // namespace screen
