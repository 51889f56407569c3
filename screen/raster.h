#pragma once
// Pixel work on one page: lines and the paint fill.
#include <cstdint>
#include <span>
#include <vector>

namespace screen {

struct Surface {
  std::span<std::uint8_t> pixels;
  int width;
  int height;
};

// Draws the line from (x1, y1) to (x2, y2), both end points included, one pixel per step
// along the major axis (the minor coordinate is the exact one rounded, halves away from
// the start). Points outside the surface are not drawn; only the on-surface part of the
// line is walked, so a line of any length costs at most a screen's width or height.
void PlotLine(Surface s, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::uint8_t colour);

// The paint fill: every pixel 4-connected to the seed without crossing a pixel of the
// border colour takes the fill colour. A scanline fill whose seed stack is kept between
// calls, so that once it has grown it allocates nothing.
class Painter {
 public:
  void Paint(Surface s, std::int64_t x, std::int64_t y, std::uint8_t fill, std::uint8_t border);

 private:
  struct Seed {
    std::int32_t left;
    std::int32_t right;
    std::int32_t y;   // the row already filled
    std::int32_t dy;  // the direction to explore from it
  };
  struct Span {
    std::uint8_t* from;  // the first pixel, and one past the last
    std::uint8_t* to;
  };
  std::vector<Seed> stack_;
  std::vector<Span> spans_;
};

}  // namespace screen
