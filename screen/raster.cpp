#include "screen/raster.h"

#include <algorithm>
#include <bit>
#include <cstring>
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
  if (x1 == x2) {  // a vertical run: one store a row
    if (x1 < 0 || x1 >= w) return;
    const std::int64_t a = std::max<std::int64_t>(std::min(y1, y2), 0);
    const std::int64_t b = std::min<std::int64_t>(std::max(y1, y2), h - 1);
    std::uint8_t* p = s.pixels.data() + static_cast<std::size_t>(x1);
    for (std::int64_t y = a; y <= b; ++y) p[static_cast<std::size_t>(y * w)] = colour;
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
  // The minor offset at step i is (2 i d + n) / 2n; from the first visible step on it is
  // carried forward with its remainder instead of dividing at every pixel.
  const std::int64_t d = xMajor ? dy : dx;
  const std::int64_t twoN = 2 * n;
  std::int64_t offset = MinorOffset(from, d, n);
  std::int64_t rest = (2 * from * d + n) % twoN;
  for (std::int64_t i = from; i <= to; ++i) {
    const std::int64_t x = xMajor ? x1 + sx * i : x1 + sx * offset;
    const std::int64_t y = xMajor ? y1 + sy * offset : y1 + sy * i;
    if (x >= 0 && x < w && y >= 0 && y < h) s.pixels[static_cast<std::size_t>(y * w + x)] = colour;
    rest += 2 * d;
    if (rest >= twoN) {
      rest -= twoN;
      ++offset;
    }
  }
}

namespace {

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

// Of eight pixels loaded as one word, the bytes that are closed to a fill (of the border
// colour, or reached already): bit 7 of each such byte set, nothing else.
inline std::uint64_t ClosedBytes(std::uint64_t v, std::uint64_t borderBytes) {
  const std::uint64_t x = v ^ borderBytes;
  const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);  // exact: bytes equal to the border
  return zero | (v & kHigh);
}

inline std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Word-at-a-time scanning needs the first pixel in the lowest byte.
constexpr bool kWordScan = std::endian::native == std::endian::little;

}  // namespace

void Painter::Paint(Surface s, std::int64_t x, std::int64_t y, std::uint8_t fill, std::uint8_t border) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  const auto w = static_cast<std::int32_t>(s.width);
  const auto h = static_cast<std::int32_t>(s.height);
  std::uint8_t* const pixels = s.pixels.data();
  const auto at = [w](std::int32_t px, std::int32_t py) {
    return static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px);
  };
  if (pixels[at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))] == border) return;
  // Pixels hold colours 0 to 15, so bit 7 is free: a pixel reached by this fill is marked
  // with it (and given the fill colour) until the fill is done. Open means not the border
  // and not reached yet.
  constexpr std::uint8_t kReached = 0x80;
  const std::uint8_t mark = static_cast<std::uint8_t>(kReached | fill);
  const std::uint64_t borderBytes = border * 0x0101010101010101u;
  const auto open = [&](std::int32_t px, std::int32_t py) {
    const std::uint8_t p = pixels[at(px, py)];
    return (p & kReached) == 0 && p != border;
  };
  // The end of the run of open pixels from (px, py) rightwards, exclusive.
  const auto runEnd = [&](std::int32_t px, std::int32_t py) {
    if constexpr (kWordScan) {
      while (px + 8 <= w && ClosedBytes(Load8(pixels + at(px, py)), borderBytes) == 0) px += 8;
    }
    while (px < w && open(px, py)) ++px;
    return px;
  };
  const auto paintRun = [&](std::int32_t from, std::int32_t to, std::int32_t py) {
    std::fill(pixels + at(from, py), pixels + at(to, py), mark);
    spans_.push_back(Span{at(from, py), at(to, py)});
  };
  // A span fill: each entry is a run [left, right] of the row `y - dy` already filled, whose
  // neighbours in row `y` are still to be explored; only the parts of the row it came from
  // that reach beyond the parent run are looked at again.
  spans_.clear();
  stack_.clear();
  const auto push = [&](std::int32_t row, std::int32_t left, std::int32_t right, std::int32_t dy) {
    if (row + dy >= 0 && row + dy < h) stack_.push_back(Seed{left, right, row, dy});
  };
  const auto sx = static_cast<std::int32_t>(x);
  const auto sy = static_cast<std::int32_t>(y);
  push(sy, sx, sx, 1);
  push(sy + 1, sx, sx, -1);
  while (!stack_.empty()) {
    const Seed seed = stack_.back();
    stack_.pop_back();
    const std::int32_t row = seed.y + seed.dy;
    std::int32_t px = seed.left;
    // Leftwards from the run's left end.
    while (px >= 0 && open(px, row)) --px;
    std::int32_t left = px + 1;
    if (left <= seed.left) {
      const std::int32_t end = runEnd(seed.left, row);
      paintRun(left, end, row);
      if (left < seed.left) push(row, left, seed.left - 1, -seed.dy);  // leaked round the left
      push(row, left, end - 1, seed.dy);
      if (end > seed.right + 1) push(row, seed.right + 1, end - 1, -seed.dy);  // and the right
      px = end;
    } else {
      px = seed.left;
    }
    // Further runs under the parent run.
    while (px <= seed.right) {
      while (px <= seed.right && !open(px, row)) ++px;
      if (px > seed.right) break;
      left = px;
      const std::int32_t end = runEnd(px, row);
      paintRun(left, end, row);
      push(row, left, end - 1, seed.dy);
      if (end > seed.right + 1) push(row, seed.right + 1, end - 1, -seed.dy);
      px = end;
    }
  }
  // The marked spans become the plain fill colour.
  for (const Span& span : spans_) std::fill(pixels + span.from, pixels + span.to, fill);
}

}  // namespace screen
