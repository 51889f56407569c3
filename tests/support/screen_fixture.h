#pragma once
// The display services on a bare video adapter and keyboard, with a shell that records
// what it was asked to run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "host/present/cp437.h"
#include "host/present/snapshot.h"
#include "platform/dos/shell.h"
#include "platform/keyboard/keyboard.h"
#include "platform/video/adapter.h"
#include "screen/display.h"

namespace testing_support {

class FakeShell final : public platform::ShellLauncher {
 public:
  platform::ShellOutcome outcome = platform::ShellOutcome::Ran;
  std::vector<std::pair<std::string, std::string>> runs;
  // What the interpreter does while it runs (prints, for example).
  std::function<void()> whileRunning;
  platform::ShellOutcome Run(std::string_view comspec, std::string_view command) override {
    runs.emplace_back(comspec, command);
    if (whileRunning) whileRunning();
    return outcome;
  }
};

class NoHost final : public platform::HostPort {
 public:
  int polls = 0;
  std::function<void()> onPoll;
  void KeyboardPoll() override {
    ++polls;
    if (onPoll) onPoll();
  }
};

class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override { screen::DisplayAttach(video, keyboard, shell, host); }

  std::uint8_t Pixel(int x, int y, int page = -1) const {
    const int p = page < 0 ? screen::CurrentDisplay().activePage : page;
    return video.Page(p)[static_cast<std::size_t>(y * video.mode().width + x)];
  }
  void Fill(std::uint8_t colour, int page = -1) {
    auto pixels = video.Page(page < 0 ? screen::CurrentDisplay().activePage : page);
    std::fill(pixels.begin(), pixels.end(), colour);
  }
  std::string Row(int row) const {  // 1-based, read back from the visible page
    return host::ReadBackText(video)[static_cast<std::size_t>(row - 1)];
  }

  platform::VideoAdapter video;
  platform::KeyboardBuffer keyboard;
  FakeShell shell;
  NoHost host;
};

// Runs `f` and returns the message it stopped the program with, or "" if it did not.
template <typename F>
std::string StopMessage(F&& f) {
  try {
    f();
  } catch (const screen::ProgramStop& stop) {
    return stop.what();
  }
  return "";
}

// The plainest flood fill there is, to check drawing against: every pixel of a w x h page
// 4-connected to (x, y) without crossing the border colour takes the fill colour. Nothing
// when (x, y) is off the page or of the border colour.
inline void PlainFlood(std::span<std::uint8_t> page, int w, int h, int x, int y, std::uint8_t fill,
                       std::uint8_t border) {
  std::vector<bool> seen(page.size(), false);
  std::vector<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    const auto [cx, cy] = todo.back();
    todo.pop_back();
    if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
    const auto i = static_cast<std::size_t>(cy * w + cx);
    if (seen[i] || page[i] == border) continue;
    seen[i] = true;
    page[i] = fill;
    todo.insert(todo.end(), {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}});
  }
}

// The plainest line there is, to check drawing against: the pixels of a line from (x1, y1)
// to (x2, y2), both ends included, one per step along the longer axis, the other
// coordinate rounded with halves away from the start; those off the page are left out.
inline void PlainLine(std::span<std::uint8_t> page, int w, int h, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                      std::int64_t y2, std::uint8_t colour) {
  const std::int64_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const std::int64_t n = std::max(dx, dy);
  for (std::int64_t i = 0; i <= n; ++i) {
    const auto along = [&](std::int64_t from, std::int64_t to, std::int64_t d) {
      const std::int64_t sign = to >= from ? 1 : -1;
      return d == n ? from + sign * i : from + sign * ((2 * i * d + n) / (2 * n));
    };
    const std::int64_t x = n == 0 ? x1 : along(x1, x2, dx);
    const std::int64_t y = n == 0 ? y1 : along(y1, y2, dy);
    if (x >= 0 && x < w && y >= 0 && y < h) page[static_cast<std::size_t>(y * w + x)] = colour;
  }
}

}  // namespace testing_support
