// The drawing macro language: moves, the pen-up prefix, colour, paint and rotation.
#include <cmath>
#include <cstdlib>

#include "screen/internal.h"

namespace screen {
namespace {

// The pen's whole position is kept within this many pixels of the screen, far beyond
// anything visible, so that the line arithmetic cannot overflow.
constexpr std::int64_t kPenLimit = std::int64_t{1} << 24;

// Reads a macro left to right with one cursor; every call skips blanks and tabs first, and
// commands come back upper-cased, so "u5" reads as "U5".
class MacroReader {
 public:
  explicit MacroReader(std::string_view text) : text_(text) {}

  // The next character that is not a blank or tab, upper-cased; 0 at the end.
  char Peek() {
    SkipBlanks();
    if (at_ >= text_.size()) return 0;
    const char c = text_[at_];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  char Take() {
    const char c = Peek();
    if (c != 0) ++at_;
    return c;
  }
  // An optional "+" or "-" and a run of digits, blanks allowed between them; empty when
  // there is none.
  std::optional<std::int32_t> Number() {
    SkipBlanks();
    bool negative = false;
    const bool sign = at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-');
    if (sign) {
      negative = text_[at_++] == '-';
      SkipBlanks();
    }
    if (at_ >= text_.size() || !IsDigit(text_[at_])) {
      if (sign) IllegalFunctionCall();  // a sign without digits
      return std::nullopt;
    }
    std::int32_t value = 0;
    // Blanks inside the run are consumed too, so "U1 2" reads as 12, and the run ends at the first
    // other character, which is left for the next Take. Checking after each digit keeps the value
    // at most 32767 * 10 + 9 before the refusal, well inside 32 bits.
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (IsDigit(c)) {
        value = value * 10 + (c - '0');
        if (value > 32767) IllegalFunctionCall();  // beyond a 16-bit argument
      } else if (c != ' ' && c != '\t') {
        break;
      }
    }
    return negative ? -value : value;
  }
  // For commands whose number cannot be left out: an absent number is refused, never defaulted.
  std::int32_t RequiredNumber() {
    const auto n = Number();
    if (!n) IllegalFunctionCall();
    return *n;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

std::int64_t Clamp(std::int64_t v) {
  return v < -kPenLimit * 256 ? -kPenLimit * 256 : (v > kPenLimit * 256 ? kPenLimit * 256 : v);
}

// An arithmetic shift: the whole pixel of a position in 1/256 pixel.
std::int64_t Whole(std::int64_t fixed) { return fixed >= 0 ? fixed / 256 : -((-fixed + 255) / 256); }

// Adds one move, turned by the macro angle, to the pen kept in 1/256 pixel, then draws from the
// whole pixel it left to the one it reaches unless the pen is up. At angle 90 with aspect 1,
// cosine about 0 and sine 1 turn R1 (dx 1, dy 0) into rx 0, ry -1: one pixel up.
void Move(std::int32_t dx, std::int32_t dy, bool penUp) {
  DisplayModule& module = Module();
  DisplayState& s = module.state;
  // In mode 7 a turned move's x part taken from dy is divided by 213/256 and its y part taken from
  // dx multiplied by it; at angle 0 the sine is 0 and the factor has no effect.
  const float aspect = s.mode == 7 ? 213.0f / 256.0f : 1.0f;
  // Recomputed only when the angle has changed; the initial 0, 1 and 0 already match angle 0.
  if (module.trigAngle != s.macroAngle) {
    const float theta = static_cast<float>(s.macroAngle) * 3.14159265358979f / 180.0f;
    module.cosine = std::cos(theta);
    module.sine = std::sin(theta);
    module.trigAngle = s.macroAngle;
  }
  const float c = module.cosine;
  const float sn = module.sine;
  const auto fx = static_cast<float>(dx);
  const auto fy = static_cast<float>(dy);
  const float rx = fx * c + fy * sn / aspect;
  const float ry = fy * c - fx * sn * aspect;
  const std::int64_t fromX = Whole(s.penX);
  const std::int64_t fromY = Whole(s.penY);
  // The rounded fraction stays in the pen, so repeated short turned moves add up instead of each
  // losing its remainder.
  s.penX = Clamp(s.penX + std::llround(static_cast<double>(rx) * 256.0));
  s.penY = Clamp(s.penY + std::llround(static_cast<double>(ry) * 256.0));
  if (!penUp) {
    PlotLine(ActiveSurface(), fromX, fromY, Whole(s.penX), Whole(s.penY), static_cast<std::uint8_t>(s.macroColour));
  }
}

std::int32_t Colour(std::int32_t n) {
  if (n < 0 || n > 15) IllegalFunctionCall();
  return n;
}

}  // namespace

void DrawMacro(std::string_view macro) {
  DisplayState& s = Module().state;
  if (s.mode == 0) IllegalFunctionCall();
  MacroReader in(macro);
  // B lasts for the next move only: a C, P or T in between leaves it set, and any move clears it.
  bool penUp = false;
  for (char command = in.Take(); command != 0; command = in.Take()) {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    switch (command) {
      case 'B': penUp = true; continue;
      case 'C': s.macroColour = static_cast<std::int16_t>(Colour(in.RequiredNumber())); continue;
      case 'P': {
        const std::int32_t fill = Colour(in.RequiredNumber());
        // The comma may have blanks around it; the fill starts at the pen's whole pixel and leaves
        // the pen where it is.
        if (in.Take() != ',') IllegalFunctionCall();
        const std::int32_t border = Colour(in.RequiredNumber());
        Module().painter.Paint(ActiveSurface(), Whole(s.penX), Whole(s.penY), static_cast<std::uint8_t>(fill),
                               static_cast<std::uint8_t>(border));
        continue;
      }
      case 'T': {
        // The stored angle takes effect at the next move, through Move's cached cosine and sine.
        if (in.Take() != 'A') IllegalFunctionCall();
        const std::int32_t angle = in.RequiredNumber();
        if (angle < -360 || angle > 360) IllegalFunctionCall();
        s.macroAngle = static_cast<std::int16_t>(angle);
        continue;
      }
      case 'U':
      case 'D':
      case 'L':
      case 'R':
      case 'E':
      case 'F':
      case 'G':
      case 'H': {
        // Without a number a move goes one pixel, so "E" alone is dx 1, dy -1.
        const std::int32_t n = in.Number().value_or(1);
        switch (command) {
          case 'U': dy = -n; break;
          case 'D': dy = n; break;
          case 'L': dx = -n; break;
          case 'R': dx = n; break;
          case 'E':
            dx = n;
            dy = -n;
            break;
          case 'F':
            dx = n;
            dy = n;
            break;
          case 'G':
            dx = -n;
            dy = n;
            break;
          default:
            dx = -n;
            dy = -n;
            break;
        }
        Move(dx, dy, penUp);
        penUp = false;
        continue;
      }
      default: IllegalFunctionCall();
    }
  }
}

}  // namespace screen
