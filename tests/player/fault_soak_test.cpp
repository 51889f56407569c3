// The player against a misbehaving drive, and a long run of random keys: it keeps
// looping, shows what it shows, never crashes or hangs, and its heap does not grow.
#include <gtest/gtest.h>
#include <malloc.h>
#ifdef __has_include
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include <random>

#include "cdlib/cdaudio.h"
#include "host/app/run.h"
#include "host/machine/machine.h"
#include "host/present/snapshot.h"
#include "player/cdaudio_main.h"
#include "tests/support/faulty_driver.h"
#include "tests/support/screen_fixture.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CDAUDIO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CDAUDIO_ASAN 1
#endif

// The bytes allocated on the heap now, from the allocator in use.
std::size_t HeapInUse() {
#ifdef CDAUDIO_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Presses random keys (every key of the player, the saver and ESC included, and keys it
// ignores) and moves the clock by random steps, for a number of polls; then ends the run.
class RandomKeys final : public platform::HostPort {
 public:
  RandomKeys(platform::KeyboardBuffer& keyboard, platform::ManualClock& clock, std::uint64_t polls, std::uint32_t seed)
      : keyboard_(keyboard), clock_(clock), polls_(polls), random_(seed) {}
  std::uint64_t polls = 0;
  std::function<void(std::uint64_t)> onPoll;
  void KeyboardPoll() override {
    if (++polls > polls_) throw screen::ProgramEnd{0};
    if (onPoll) onPoll(polls);
    clock_.Advance(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random_)));
    const int pick = std::uniform_int_distribution<int>(0, 99)(random_);
    if (pick >= 20) return;  // most polls find no key, as in life
    static constexpr char kKeys[] = "PSACNLFREDXZpsacnlfredxz 17m";
    if (pick == 0) {
      keyboard_.Push({27, 1});  // ESC: the shell and a restart
    } else if (pick == 1) {
      keyboard_.Push({0, platform::scan::kUp});
    } else {
      keyboard_.Push({static_cast<std::uint8_t>(kKeys[static_cast<std::size_t>(pick) % (sizeof kKeys - 1)]), 0});
    }
  }

 private:
  platform::KeyboardBuffer& keyboard_;
  platform::ManualClock& clock_;
  std::uint64_t polls_;
  std::mt19937 random_;
};

struct FaultCase {
  const char* name;
  platform::Faults faults;
};

class FaultyDrive : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultyDrive, ThePlayerKeepsLooping) {
  platform::ManualClock clock;
  const platform::DemoDisc disc;
  platform::EmulatedDrive drive(clock, &disc);
  platform::FaultyDriver faulty(drive, GetParam().faults);
  host::Machine machine(clock, faulty);
  testing_support::FakeShell shell;
  RandomKeys keys(machine.keyboard, clock, 20000, 7);
  machine.Attach(shell, keys);
  const host::RunResult r = host::RunPlayer();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.ending, host::Ending::Program);
  EXPECT_GT(keys.polls, 20000u);
  EXPECT_GT(faulty.requests(), 20000u);
  cdlib::CdDetach();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyDrive,
    ::testing::Values(FaultCase{"EveryThirdFails", {3, 0x0C, 0, 0, platform::TocFault::None, 1}},
                      FaultCase{"RandomErrors", {0, 0, 0.3, 0, platform::TocFault::None, 2}},
                      FaultCase{"Unanswered", {0, 0, 0, 0.4, platform::TocFault::None, 3}},
                      FaultCase{"NoTracks", {0, 0, 0, 0, platform::TocFault::NoTracks, 4}},
                      FaultCase{"TooManyTracks", {0, 0, 0, 0, platform::TocFault::TooManyTracks, 5}},
                      FaultCase{"LeadOutBeforeTrackOne", {0, 0, 0, 0, platform::TocFault::LeadOutBeforeStart, 6}},
                      FaultCase{"TrackNotBcd", {0, 0, 0.05, 0.05, platform::TocFault::TrackNotBcd, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the readout shows for each absurd report.
TEST(FaultyDriveReadout, ShowsWhatTheSystemSays) {
  struct Case {
    platform::TocFault fault;
    std::string readout;
  };
  for (const Case& c :
       {Case{platform::TocFault::NoTracks, "                Disc -  0: 2    Track - 1  0: 0    Vol - 48:25"},
        Case{platform::TocFault::TooManyTracks, "                Disc -  0: 2    Track - 1  0: 0    Vol -  0: 0"},
        // A lead-out at 00:01:00 is 75 frames short of 00:02:00: the length wraps, and the
        // seconds taken from its low 16 bits read 255, too wide for the field.
        Case{platform::TocFault::LeadOutBeforeStart,
             "                Disc -  0: 2    Track - 1  0: 0    Vol -  0:%255"},
        Case{platform::TocFault::TrackNotBcd, ""}}) {
    platform::ManualClock clock;
    const platform::DemoDisc disc;
    platform::EmulatedDrive drive(clock, &disc);
    platform::Faults faults;
    faults.toc = c.fault;
    platform::FaultyDriver faulty(drive, faults);
    host::Machine machine(clock, faulty);
    testing_support::FakeShell shell;
    RandomKeys keys(machine.keyboard, clock, 3, 1);
    std::string line;
    keys.onPoll = [&](std::uint64_t) { line = host::ReadBackText(machine.video)[15]; };
    machine.Attach(shell, keys);
    host::RunPlayer();
    if (c.fault == platform::TocFault::TrackNotBcd) {
      EXPECT_NE(line.find("Track -%1"), std::string::npos) << line;  // 110 to 165: too wide, "%"
    } else {
      EXPECT_EQ(line, c.readout);
    }
    cdlib::CdDetach();
  }
}

TEST(Soak, RandomKeysForManyPassesWithoutHeapGrowth) {
  const char* env = std::getenv("CDAUDIO_SOAK_PASSES");
  const std::uint64_t passes = env != nullptr ? std::strtoull(env, nullptr, 10) : 200000;
  platform::ManualClock clock;
  const platform::DemoDisc disc;
  host::Machine machine(clock, &disc, true);
  // A shell that only counts, so that the test itself keeps nothing per run.
  struct CountingShell final : platform::ShellLauncher {
    std::size_t runs = 0;
    platform::ShellOutcome Run(std::string_view, std::string_view) override {
      ++runs;
      return platform::ShellOutcome::Ran;
    }
  } shell;
  RandomKeys keys(machine.keyboard, clock, passes, 42);
  std::size_t heapAtStart = 0;
  std::size_t heapAtEnd = 0;
  keys.onPoll = [&](std::uint64_t n) {
    if (n == 1000) heapAtStart = HeapInUse();
    if (n == passes) heapAtEnd = HeapInUse();
  };
  machine.Attach(shell, keys);
  const host::RunResult r = host::RunPlayer();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_GE(keys.polls, passes);
  EXPECT_GT(shell.runs, 10u) << "ESC was pressed and the player restarted";
  std::cout << "soak: " << keys.polls << " polls, " << shell.runs << " shells, heap " << heapAtStart
            << " bytes after warming up, " << heapAtEnd << " at the end\n";
  EXPECT_EQ(heapAtEnd, heapAtStart);
  cdlib::CdDetach();
}

}  // namespace
