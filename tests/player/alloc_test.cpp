// A steady-state pass of the command loop, and a frame of the screen saver, allocate
// nothing on the heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "cdlib/cdaudio.h"
#include "host/app/run.h"
#include "host/machine/machine.h"
#include "tests/support/screen_fixture.h"

namespace {
std::atomic<std::size_t> gAllocations{0};
}  // namespace

// The replacement pair below is matched (malloc with free); GCC cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Counts the allocations between two polls of the keyboard, then presses keys.
class CountingHost final : public platform::HostPort {
 public:
  explicit CountingHost(platform::KeyboardBuffer& keyboard) : keyboard_(keyboard) {}
  int polls = 0;
  int measureFrom = 0;
  int measureTo = 0;
  std::size_t atStart = 0;
  std::size_t atEnd = 0;
  std::vector<std::pair<int, platform::BiosKey>> keys;  // poll number, key
  void KeyboardPoll() override {
    ++polls;
    if (polls == measureFrom) atStart = gAllocations.load();
    if (polls == measureTo) atEnd = gAllocations.load();
    for (const auto& [at, key] : keys) {
      if (at == polls) keyboard_.Push(key);
    }
  }

 private:
  platform::KeyboardBuffer& keyboard_;
};

struct Case {
  const char* name;
  std::vector<std::pair<int, platform::BiosKey>> keys;
};

TEST(Allocations, NonePerLoopPassOrSaverFrame) {
  for (const Case& c :
       {Case{"loop, stopped", {{1100, {'q', 0}}}}, Case{"loop, playing", {{2, {'p', 0}}, {1100, {'q', 0}}}},
        Case{"saver frames", {{2, {' ', 0}}, {1100, {'x', 0}}, {1101, {'q', 0}}}}}) {
    platform::RealClock clock;
    const platform::TocDisc disc(platform::DemoDiscToc());
    host::Machine machine(clock, &disc, true);
    testing_support::FakeShell shell;
    CountingHost counter(machine.keyboard);
    counter.keys = c.keys;
    counter.measureFrom = 50;  // after warming up
    counter.measureTo = 1050;
    machine.Attach(shell, counter);
    const host::RunResult r = host::RunPlayer();
    EXPECT_EQ(r.exitCode, 0) << c.name;
    ASSERT_GE(counter.polls, 1050) << c.name;
    EXPECT_EQ(counter.atEnd - counter.atStart, 0u) << c.name << ": allocations in 1000 polls";
  }
}

}  // namespace
