#pragma once
// What every presenter (window, terminal, headless) is to a run: it is shown the machine
// through a narrow view, then serves the program's keyboard polls, its command
// interpreter and its page flips.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/machine/run_player.h"
#include "platform/clock.h"
#include "platform/dos/shell.h"
#include "platform/host_port.h"
#include "platform/keyboard/keyboard.h"
#include "platform/video/adapter.h"

namespace host {

// The parts of the machine a presenter sees: the picture (the window's DOS prompt draws
// into the text mode), the keyboard buffer it fills, a tick that lets a sound output fed
// from the program's thread catch up with the clock, and how long until the drive next
// changes what it reports by itself (nothing while no play runs).
struct MachineView {
  platform::VideoAdapter& video;
  platform::KeyboardBuffer& keyboard;
  std::function<void()> tickSound;
  std::function<std::optional<platform::Nanoseconds>()> untilDriveMoves;
};

// Where ESC's DOS prompt appears when the player runs in a window.
enum class PromptPlace { Window, Terminal };

class Presenter {
 public:
  virtual ~Presenter() = default;
  // The manual clock the machine runs on; null for the real one.
  virtual platform::ManualClock* manualClock() { return nullptr; }
  // Called once the machine is built, before the program starts; the view stays valid
  // until Finish.
  virtual void Show(const MachineView& view) = 0;
  virtual platform::HostPort& port() = 0;
  virtual platform::ShellLauncher& shell() = 0;
  // Where page flips go; null when the presenter paces none.
  virtual platform::RetraceObserver* retrace() { return nullptr; }
  // After the run, while the machine still stands: what is left to show.
  virtual void Finish(Ending ending) = 0;
  // What plays, for the window's or the terminal's title: plain text, already made safe
  // (no control characters). Called when it changes.
  virtual void ShowCaption(const std::string& /*caption*/) {}
  // Keyboard polls served, for --verbose; 0 when the presenter does not count them.
  virtual std::uint64_t polls() const { return 0; }
  // From any thread: something from outside waits for the program (a control from the
  // desktop), so a keyboard poll waiting for input ends its wait now.
  virtual void Wake() {}
};

}  // namespace host
