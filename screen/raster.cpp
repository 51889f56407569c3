#include "screen/raster.h"

#include <algorithm>
#include <cstdlib>

namespace screen {
namespace {

std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }

// The minor-axis offset after `i` of `n` steps for a total minor run of `d` (>= 0).
std::int64_t MinorOffset(std::int64_t i, std::int64_t d, std::int64_t n) {
  return (2 * i * d + n) / (2 * n);
}

// The steps i in [0, n] for which start + sign * i lies in [0, limit).
bool StepRange(std::int64_t start, int sign, std::int64_t n, std::int64_t limit, std::int64_t& from,
               std::int64_t& to) {
  if (sign > 0) {
    from = std::max<std::int64_t>(0, -start);
    to = std::min<std::int64_t>(n, limit - 1 - start);
  } else {
    from = std::max<std::int64_t>(0, start - (limit - 1));
    to = std::min<std::int64_t>(n, start);
  }
  return from <= to;
}

}  // namespace

void PlotLine(Surface s, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
              std::uint8_t colour) {
  const std::int64_t w = s.width;
  const std::int64_t h = s.height;
  if (y1 == y2) {  // a horizontal run: one fill
    if (y1 < 0 || y1 >= h) return;
    const std::int64_t a = std::max<std::int64_t>(std::min(x1, x2), 0);
    const std::int64_t b = std::min<std::int64_t>(std::max(x1, x2), w - 1);
    if (a > b) return;
    auto row = s.pixels.subspan(static_cast<std::size_t>(y1 * w + a), static_cast<std::size_t>(b - a + 1));
    std::fill(row.begin(), row.end(), colour);
    return;
  }
  const std::int64_t dx = Abs(x2 - x1);
  const std::int64_t dy = Abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1;
  const int sy = y2 >= y1 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const std::int64_t n = xMajor ? dx : dy;
  std::int64_t from = 0;
  std::int64_t to = 0;
  if (xMajor ? !StepRange(x1, sx, n, w, from, to) : !StepRange(y1, sy, n, h, from, to)) return;
  for (std::int64_t i = from; i <= to; ++i) {
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (xMajor) {
      x = x1 + sx * i;
      y = y1 + sy * MinorOffset(i, dy, n);
    } else {
      y = y1 + sy * i;
      x = x1 + sx * MinorOffset(i, dx, n);
    }
    if (x >= 0 && x < w && y >= 0 && y < h) s.pixels[static_cast<std::size_t>(y * w + x)] = colour;
  }
}

void Painter::Paint(Surface s, std::int64_t x, std::int64_t y, std::uint8_t fill, std::uint8_t border) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  const auto w = static_cast<std::size_t>(s.width);
  const auto at = [w](std::int64_t px, std::int64_t py) {
    return static_cast<std::size_t>(py) * w + static_cast<std::size_t>(px);
  };
  if (s.pixels[at(x, y)] == border) return;
  const std::size_t total = w * static_cast<std::size_t>(s.height);
  if (visited_.size() < total) visited_.assign(total, 0);
  if (++generation_ == 0) {  // the marks wrapped: start them afresh
    std::fill(visited_.begin(), visited_.end(), 0);
    generation_ = 1;
  }
  const auto open = [&](std::int64_t px, std::int64_t py) {
    const std::size_t i = at(px, py);
    return s.pixels[i] != border && visited_[i] != generation_;
  };
  stack_.clear();
  stack_.push_back(Seed{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
  while (!stack_.empty()) {
    const Seed seed = stack_.back();
    stack_.pop_back();
    if (!open(seed.x, seed.y)) continue;
    std::int64_t left = seed.x;
    std::int64_t right = seed.x;
    while (left > 0 && open(left - 1, seed.y)) --left;
    while (right + 1 < s.width && open(right + 1, seed.y)) ++right;
    for (std::int64_t px = left; px <= right; ++px) {
      const std::size_t i = at(px, seed.y);
      s.pixels[i] = fill;
      visited_[i] = generation_;
    }
    for (const std::int64_t ny : {std::int64_t{seed.y} - 1, std::int64_t{seed.y} + 1}) {
      if (ny < 0 || ny >= s.height) continue;
      bool inRun = false;
      for (std::int64_t px = left; px <= right; ++px) {
        const bool o = open(px, ny);
        if (o && !inRun) stack_.push_back(Seed{static_cast<std::int32_t>(px), static_cast<std::int32_t>(ny)});
        inRun = o;
      }
    }
  }
}

}  // namespace screen
