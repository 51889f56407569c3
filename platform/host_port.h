#pragma once
// What the host does while the program polls the keyboard: pump its events, present
// the picture, pace an idle loop, or (headless) run the next script lines.
namespace platform {

class HostPort {
 public:
  virtual ~HostPort() = default;
  // May throw HostQuit.
  virtual void KeyboardPoll() = 0;
};

// Thrown from a keyboard poll or from the command interpreter launcher when the host ends
// the run by itself: its window was closed, its terminal has gone, its script has run
// out. The program is left where it stood, as when a PC is switched off.
struct HostQuit {
  int exitCode = 0;
};

}  // namespace platform
