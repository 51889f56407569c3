#pragma once
// What the fuzz targets share: a display to draw on, with nothing behind the keyboard
// and a shell that runs nothing.
#include <cstddef>
#include <cstdint>

#include "platform/dos/shell.h"
#include "platform/host_port.h"
#include "platform/keyboard/keyboard.h"
#include "platform/video/adapter.h"
#include "screen/display.h"

namespace fuzzing {

class Quiet final : public platform::HostPort, public platform::ShellLauncher {
 public:
  void KeyboardPoll() override {}
  platform::ShellOutcome Run(std::string_view, std::string_view) override { return platform::ShellOutcome::Ran; }
};

struct Display {
  platform::VideoAdapter video;
  platform::KeyboardBuffer keyboard;
  Quiet quiet;
  Display() { screen::DisplayAttach(video, keyboard, quiet, quiet); }
};

}  // namespace fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
