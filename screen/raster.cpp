#include "screen/raster.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace screen {
namespace {

std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }

// The minor-axis offset after `i` of `n` steps for a total minor run of `d` (>= 0).
std::int64_t MinorOffset(std::int64_t i, std::int64_t d, std::int64_t n) { return (2 * i * d + n) / (2 * n); }

// The steps i in [0, n] for which start + sign * i lies in [0, limit).
bool StepRange(std::int64_t start, int sign, std::int64_t n, std::int64_t limit, std::int64_t& from, std::int64_t& to) {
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

void PlotLine(Surface s, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::uint8_t colour) {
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
  // carried forward with its remainder instead of dividing at every pixel. The major
  // coordinate stays on the surface over [from, to]; the minor one is checked.
  const std::int64_t d = xMajor ? dy : dx;
  const std::int64_t twoN = 2 * n;
  std::int64_t rest = (2 * from * d + n) % twoN;
  const std::int64_t offset = MinorOffset(from, d, n);
  const std::int64_t x = xMajor ? x1 + sx * from : x1 + sx * offset;
  const std::int64_t y = xMajor ? y1 + sy * offset : y1 + sy * from;
  std::int64_t minor = xMajor ? y : x;
  const std::int64_t minorLimit = xMajor ? h : w;
  const int minorSign = xMajor ? sy : sx;
  const std::int64_t majorStep = xMajor ? sx : sy * w;
  const std::int64_t minorStep = xMajor ? sy * w : sx;
  std::int64_t at = y * w + x;  // an index, only used while the pixel is on the surface
  std::uint8_t* const pixels = s.pixels.data();
  for (std::int64_t i = from; i <= to; ++i) {
    if (minor >= 0 && minor < minorLimit) pixels[at] = colour;
    at += majorStep;
    rest += 2 * d;
    if (rest >= twoN) {
      rest -= twoN;
      at += minorStep;
      minor += minorSign;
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

// Pixels hold colours 0 to 15, so bit 7 is free to mark a pixel reached by a fill.
constexpr std::uint8_t kReached = 0x80;

// One row of the page as the fill sees it: open pixels are neither the border colour nor
// reached already.
struct FillRow {
  std::uint8_t* line;
  std::int32_t width;
  std::uint8_t border;
  std::uint64_t borderBytes;

  bool Open(std::int32_t px) const {
    const std::uint8_t p = line[px];
    return (p & kReached) == 0 && p != border;
  }
  // Eight pixels from px on: bit 7 of each closed one's byte, the first pixel lowest.
  std::uint64_t Closed8(std::int32_t px) const { return ClosedBytes(Load8(line + px), borderBytes); }
  // The end of the run of open pixels from px rightwards, exclusive.
  std::int32_t RunEnd(std::int32_t px) const {
    if constexpr (kWordScan) {
      for (; px + 8 <= width; px += 8) {
        if (const std::uint64_t closed = Closed8(px); closed != 0) return px + std::countr_zero(closed) / 8;
      }
    }
    while (px < width && Open(px)) ++px;
    return px;
  }
  // The first open pixel from px to last, or a pixel past last when there is none.
  std::int32_t NextOpen(std::int32_t px, std::int32_t last) const {
    while (px <= last && !Open(px)) ++px;
    return px;
  }
  // The start of the run of open pixels that ends at px (inclusive); px + 1 when px is closed.
  std::int32_t RunStart(std::int32_t px) const {
    while (px >= 0 && Open(px)) --px;
    return px + 1;
  }
};

}  // namespace

void Painter::Paint(Surface s, std::int64_t x, std::int64_t y, std::uint8_t fill, std::uint8_t border) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  const auto w = static_cast<std::int32_t>(s.width);
  const auto h = static_cast<std::int32_t>(s.height);
  const auto sx = static_cast<std::int32_t>(x);
  const auto sy = static_cast<std::int32_t>(y);
  std::uint8_t* const pixels = s.pixels.data();
  const auto rowAt = [&](std::int32_t row) {
    return FillRow{pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(w), w, border,
                   border * 0x0101010101010101u};
  };
  if (rowAt(sy).line[sx] == border) return;
  // A reached pixel is marked with bit 7 (and given the fill colour) until the fill is
  // done. When the fill colour is the border colour, a painted pixel is closed by its
  // colour alone: no mark, and no second pass to take the marks off.
  const bool marking = fill != border;
  const std::uint8_t mark = marking ? static_cast<std::uint8_t>(kReached | fill) : fill;
  spans_.clear();
  stack_.clear();
  const auto push = [this, h](std::int32_t row, std::int32_t left, std::int32_t right, std::int32_t dy) {
    if (row + dy >= 0 && row + dy < h) stack_.push_back(Seed{left, right, row, dy});
  };
  // A span fill: each entry is a run [left, right] of the row `y - dy` already filled, whose
  // neighbours in row `y` are still to be explored; only the parts of the row it came from
  // that reach beyond the parent run are looked at again.
  push(sy, sx, sx, 1);
  push(sy + 1, sx, sx, -1);
  while (!stack_.empty()) {
    const Seed seed = stack_.back();
    stack_.pop_back();
    const std::int32_t row = seed.y + seed.dy;
    const FillRow r = rowAt(row);
    // Every run of open pixels that touches the parent run: the first may reach further
    // left, any may reach further right.
    for (std::int32_t px = r.NextOpen(seed.left, seed.right); px <= seed.right; px = r.NextOpen(px + 1, seed.right)) {
      const std::int32_t from = r.RunStart(px - 1);
      const std::int32_t to = r.RunEnd(px + 1);
      std::fill(r.line + from, r.line + to, mark);
      if (marking) spans_.push_back(Span{r.line + from, r.line + to});
      if (from < seed.left) push(row, from, seed.left - 1, -seed.dy);
      push(row, from, to - 1, seed.dy);
      if (to > seed.right + 1) push(row, seed.right + 1, to - 1, -seed.dy);
      px = to;  // closed, or past the row's end; the search goes on after it
    }
  }
  // The marked spans become the plain fill colour.
  for (const Span& span : spans_) std::fill(span.from, span.to, fill);
}

}  // namespace screen
