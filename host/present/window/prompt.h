#pragma once
// The DOS prompt inside the window: the interpreter runs on a pseudo-terminal whose
// screen (kept by libvterm) is shown in the text mode, 80 x 25 in its colours.
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/shell.h"
#include "platform/video/adapter.h"

// libvterm's opaque handles, declared as vterm.h declares them.
struct VTermScreen;
struct VTermState;

namespace host {

struct PromptKey {
  std::uint32_t character = 0;  // a character typed, or 0
  int key = 0;                  // else a VTermKey
  int modifiers = 0;            // VTermModifier bits
};

class WindowPrompt {
 public:
  // `events` pumps the window: it appends the keys typed and returns false when the
  // window is closed. `present` shows the text screen.
  WindowPrompt(platform::VideoAdapter& video, std::function<bool(std::vector<PromptKey>&)> events,
               std::function<void()> present)
      : video_(video), events_(std::move(events)), present_(std::move(present)) {}

  // Runs the interpreter until it ends. Ran, or the reason it could not start. Throws
  // HostQuit when the window was closed meanwhile.
  platform::ShellOutcome Run(const std::vector<std::string>& argv);

 private:
  void ShowScreen(VTermScreen* screen, VTermState* state);

  platform::VideoAdapter& video_;
  std::function<bool(std::vector<PromptKey>&)> events_;
  std::function<void()> present_;
};

// The code points of UTF-8 text (as the window's text input gives it).
std::vector<std::uint32_t> DecodeUtf8(const char* text);

// The palette index nearest to a colour.
std::uint8_t NearestPaletteIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace host
