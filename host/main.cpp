// cdaudio: parses the command line, builds the machine, runs the program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "host/disc_image.h"
#include "host/drive_choice.h"
#include "host/exit_codes.h"
#include "host/machine.h"
#include "host/options.h"
#include "host/run.h"
#include "host/script.h"
#include "host/sound_setup.h"
#include "host/terminal.h"
#include "host/window.h"

namespace {

using host::DisplayKind;

// Prints the message with the program's prefix and returns the code, so a caller can return
// Fail(...) in one step.
int Fail(int code, const std::string& message) {
  std::cerr << "cdaudio: " << message << '\n';
  return code;
}

// Reads the whole script into `text`, with "-" reading stdin to its end; only a file that cannot
// be opened fails, its message left in `error`.
bool ReadScript(const std::string& path, std::string& text, std::string& error) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot open the script";
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An unset or empty variable counts as no display; either one set is enough.
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

int RunHeadless(const host::Options& options, host::DriveChoice& drive) {
  std::string text;
  std::string error;
  // Without a script the text stays empty and is parsed as an empty script.
  if (options.script && !ReadScript(*options.script, text, error)) return Fail(host::kExitUsage, error);
  std::vector<host::ScriptLine> lines;
  try {
    lines = host::ParseScript(text);
  } catch (const host::ScriptError& e) {
    return Fail(host::kExitUsage, (options.script ? *options.script : std::string("script")) + ": " + e.what());
  }
  platform::ManualClock manual;
  // On the real clock the sound and the script get no manual clock; otherwise both share `manual`,
  // so the script's time moves the sound too.
  const bool useReal = options.clock == host::ClockKind::Real;
  std::unique_ptr<host::SoundSetup> sound;
  try {
    sound = std::make_unique<host::SoundSetup>(options, drive.disc(), useReal ? nullptr : &manual);
  } catch (const host::HostFailure& e) {
    return Fail(host::kExitHostFailure, e.what());
  }
  const std::unique_ptr<host::Machine> built = drive.Build(*sound);
  host::Machine& machine = *built;
  host::ScriptRunner runner(std::move(lines), machine.keyboard, useReal ? nullptr : &manual, machine.video);
  // Each time the script moves time, the audio output catches up with the clock.
  runner.OnTimeMoved([&machine] { machine.TickAudio(); });
  platform::ProcessShell shell(platform::ShellConsole::Detached);
  // The script runner serves as the host port, so the program's requests to the host reach the
  // script.
  machine.Attach(shell, runner);
  // Sound starts only after the machine is attached, just before the program runs.
  sound->Start();
  host::RunResult result;
  try {
    result = host::RunPlayer();
  } catch (const host::HostFailure& e) {
    return Fail(host::kExitHostFailure, e.what());
  }
  if (result.ending != host::Ending::ScriptRanOut) host::WriteScreenText(machine.video, "-");
  // The program's exit code is passed through Finish, which gives the process's own.
  return sound->Finish(result.exitCode);
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0], the program's name, is left out of the options.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string error;
  const auto options = host::ParseOptions(args, error);
  if (!options) {
    std::cerr << "cdaudio: " << error << '\n';
    return host::kExitUsage;
  }
  if (options->help) {
    std::cout << host::kUsage;
    return host::kExitOk;
  }
  if (options->version) {
    std::cout << "cdaudio 1.0.0 (CD Tunevox For DOS 1.0)\n";
    return host::kExitOk;
  }
  // What stands in drive D: an image, a real drive, the demo disc, or nothing.
  std::unique_ptr<host::DriveChoice> drive;
  try {
    drive = std::make_unique<host::DriveChoice>(*options);
  } catch (const host::ImageError& e) {
    return Fail(host::kExitBadDisc, e.what());
  }
  DisplayKind display = options->display;
  // Auto picks a window where a graphical display is named, else the terminal where both stdin and
  // stdout are terminals, else fails and points to headless.
  if (display == DisplayKind::Auto) {
    if (DisplayAvailable()) {
      display = DisplayKind::Window;
    } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      display = DisplayKind::Terminal;
    } else {
      return Fail(host::kExitHostFailure, "no display and no terminal to show the player; use --display headless");
    }
  }
  // Headless builds its own sound, with a manual clock where asked, so the sound below serves only
  // window and terminal, always on the real clock.
  if (display == DisplayKind::Headless) return RunHeadless(*options, *drive);
  std::unique_ptr<host::SoundSetup> sound;
  try {
    sound = std::make_unique<host::SoundSetup>(*options, drive->disc(), nullptr);
  } catch (const host::HostFailure& e) {
    return Fail(host::kExitHostFailure, e.what());
  }
  if (display == DisplayKind::Window) return host::RunWindow(*options, *drive, *sound);
  return host::RunTerminal(*options, *drive, *sound);
}
