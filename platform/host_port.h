#pragma once
// What the host does while the program polls the keyboard: pump its events, present
// the picture, pace an idle loop, or (headless) run the next script lines.
namespace platform {

class HostPort {
 public:
  virtual ~HostPort() = default;
  virtual void KeyboardPoll() = 0;
};

}  // namespace platform
