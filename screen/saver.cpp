// The screen saver: a box in oblique view circling the centre, one frame per page flip.
#include <array>
#include <string_view>

#include "screen/display.h"
#include "screen/panel.h"

namespace screen {
namespace {

constexpr std::string_view kFrontAndBottom = "BR30 BU25 C1 R54 U45 L54 D45 BE20 P1,1 G20 C2 G20";
constexpr std::string_view kBottomAndLeft = "R54 E20 L54 BD5 P2,2 U5 C4 G20 U45 E20 D45 BL5 P4,4";
constexpr std::string_view kCaption = "CD Tunevox";

// "TA", the angle with the blank that stands for its sign, then the box figure: built in
// a fixed buffer so that a frame allocates nothing.
class FrameMacro {
 public:
  std::string_view For(std::int16_t angle) {
    std::size_t n = 0;
    buffer_[n++] = 'T';
    buffer_[n++] = 'A';
    buffer_[n++] = angle < 0 ? '-' : ' ';
    const int magnitude = angle < 0 ? -angle : angle;
    std::array<char, 6> digits{};
    std::size_t d = 0;
    int v = magnitude;
    do {
      digits[d++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (d > 0) buffer_[n++] = digits[--d];
    for (const std::string_view part : {kFrontAndBottom, kBottomAndLeft}) {
      for (const char c : part) buffer_[n++] = c;
    }
    return std::string_view(buffer_.data(), n);
  }

 private:
  std::array<char, 8 + kFrontAndBottom.size() + kBottomAndLeft.size()> buffer_{};
};

}  // namespace

void DrawScreenSaverFrame(std::int16_t angle) {
  FrameMacro macro;
  ClearScreen();
  DrawMacro(macro.For(angle));
  LocateCursor(1, 16);
  PrintLine(kCaption);
}

void RunScreenSaver() {
  std::int16_t active = 1;
  std::int16_t visible = 0;
  std::int16_t angle = 0;
  for (;;) {
    SetScreenMode(7, active, visible);
    // The caption is printed after the figure, so it covers the figure where they meet.
    DrawScreenSaverFrame(angle);
    angle = static_cast<std::int16_t>((angle + 15) % 360);
    const std::int16_t shown = visible;
    visible = active;
    active = shown;
    if (!PollKey().empty()) break;
  }
  SetScreenMode(12);
}

}  // namespace screen
