#pragma once
// The automation script: each keyboard poll of the program runs lines until one of them
// yields (a key, or polls that find nothing). The headless mode reads it from a file; the
// page in a browser takes it from its address, for tests.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/host_port.h"
#include "platform/keyboard/keyboard.h"

namespace host {

struct ScriptLine {
  enum class Kind { Key, Poll, Wait, Shot, Text };
  Kind kind;
  int number;                     // line number in the script, from 1
  platform::BiosKey key{};        // Key
  std::uint32_t polls = 1;        // Poll
  platform::Nanoseconds wait{0};  // Wait
  std::string path;               // Shot, Text ("-" for stdout)
};

// A script line that does not parse: the message names the line.
class ScriptError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The BIOS key for a script key name: one character, or a name such as "esc" or "f1".
std::optional<platform::BiosKey> KeyFromName(std::string_view name);

// Parses a whole script; throws ScriptError with "line N: ..." for the first bad line.
std::vector<ScriptLine> ParseScript(std::string_view text);

// Where `shot` and `text` lines go: files natively, the page's test hook in a browser.
// Each may throw HostFailure when the picture or the text cannot be written.
struct ScriptOutput {
  std::function<void(const std::string& path)> shot;
  std::function<void(const std::string& path)> text;
};

// How a script waits when it runs on the real clock: the time now, and a sleep. The
// headless mode's are the system's (SystemTime); a run on the manual clock needs none.
struct RealTime {
  std::function<platform::Nanoseconds()> now;
  std::function<void(platform::Nanoseconds)> sleep;
};

class ScriptRunner final : public platform::HostPort {
 public:
  ScriptRunner(std::vector<ScriptLine> lines, platform::KeyboardBuffer& keyboard, platform::ManualClock* clock,
               ScriptOutput output, RealTime realTime = {})
      : lines_(std::move(lines)),
        keyboard_(keyboard),
        clock_(clock),
        output_(std::move(output)),
        realTime_(std::move(realTime)) {}

  // Throws HostQuit (exit code 0) when the script has run out, and what the output
  // throws.
  void KeyboardPoll() override;
  // Called whenever a `wait` line has moved the clock.
  void OnTimeMoved(std::function<void()> f) { timeMoved_ = std::move(f); }

 private:
  static constexpr std::chrono::milliseconds kIdleWait{30};
  void IdleWait();

  std::vector<ScriptLine> lines_;
  std::size_t next_ = 0;
  std::uint32_t emptyPolls_ = 0;
  std::optional<platform::Nanoseconds> waitUntil_;  // a real-clock wait under way
  platform::KeyboardBuffer& keyboard_;
  platform::ManualClock* clock_;
  ScriptOutput output_;
  RealTime realTime_;
  std::function<void()> timeMoved_;
};

}  // namespace host
