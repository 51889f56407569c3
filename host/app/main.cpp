// cdaudio: parses the command line, opens the disc and the presenter, and runs.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "host/app/machine_setup.h"
#include "host/app/options.h"
#include "host/app/run.h"
#include "host/common/errors.h"
#include "host/common/exit_codes.h"
#include "host/common/quit_signal.h"
#include "host/common/text.h"
#include "host/common/toc_listing.h"
#include "host/disc/identity/disc_ids.h"
#include "host/present/headless/headless.h"
#include "host/present/terminal/terminal.h"
#include "host/present/window/window.h"

namespace {

using host::DisplayKind;

// One line on stderr; what it quotes from outside (file names, playlist lines) is made
// safe and cut short, so it can neither act on the terminal nor flood it.
int Fail(int code, const std::string& message) {
  std::cerr << "cdaudio: " << host::Shown(message, 1000) << '\n';
  return code;
}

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
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Whether everything written to standard output reached it (a full disk, a closed pipe
// and /dev/full are write errors, not successes).
bool StdoutWritten(std::string& error) {
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return true;
  error = std::string("standard output: ") + (errno != 0 ? std::strerror(errno) : "write error");
  return false;
}

int Main(int argc, char** argv);

// --toc: the disc in the drive in full (its IDs, its table), then a line for each other
// disc of the changer
// (only the disc in the drive is read).
int PrintToc(host::MachineSetup& setup) {
  const platform::DiscToc* toc = setup.toc();
  if (toc == nullptr) return Fail(host::kExitBadDisc, "the drive's table of contents cannot be read");
  // A disc without titles of its own is listed with what the world knows of it, when
  // that comes within five seconds.
  setup.WaitForLookedUpTitles(std::chrono::seconds(5));
  // Above the table, the disc's identity as the world's databases know it.
  if (const std::optional<host::DiscIds> ids = host::DiscIdsOf(*toc)) {
    std::cout << "Disc ID: " << ids->musicBrainz << "\nCDDB ID: " << ids->cddb << '\n';
  }
  std::cout << host::TocListing(*toc, setup.titles());
  if (const host::DiscChanger* changer = setup.changer(); changer != nullptr && changer->size() > 1) {
    for (std::size_t i = 1; i < changer->size(); ++i) {
      std::cout << "Disc " << i + 1 << "  " << host::Shown(changer->name(i)) << '\n';
    }
  }
  return host::kExitOk;
}

// The headless presenter with its script; a script that cannot be read or parsed is a
// usage error, said in `error`.
std::unique_ptr<host::Presenter> OpenHeadless(const host::Options& options, std::string& error) {
  std::string text;
  if (options.script && !ReadScript(*options.script, text, error)) return nullptr;
  std::vector<host::ScriptLine> lines;
  try {
    lines = host::ParseScript(text);
  } catch (const host::ScriptError& e) {
    error = (options.script ? *options.script : std::string("script")) + ": " + e.what();
    return nullptr;
  }
  return host::OpenHeadless(std::move(lines), options.clock == host::ClockKind::Real ? host::HeadlessClock::Real
                                                                                     : host::HeadlessClock::Manual);
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Main(argc, argv);
  std::string error;
  if (!StdoutWritten(error)) return Fail(code == host::kExitOk ? host::kExitHostFailure : code, error);
  return code;
}

namespace {

int Main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string error;
  const auto options = host::ParseOptions(args, error);
  if (!options) {
    // What was wrong, then how the command line goes.
    Fail(host::kExitUsage, error);
    const std::string_view usage = host::kUsage;
    std::cerr << usage.substr(0, usage.find("\n\n") + 1);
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
  std::unique_ptr<host::MachineSetup> setup;
  try {
    setup = std::make_unique<host::MachineSetup>(*options);
  } catch (const host::DiscError& e) {
    return Fail(host::kExitBadDisc, e.what());
  }
  // A recording over a file a disc reads would destroy what it is about to play; one into
  // a pipe or a device would hold the player up or write over what is not a recording.
  if (options->audio != "default" && options->audio != "none") {
    if (const auto why = setup->RecordingRefused(options->audio))
      return Fail(host::kExitUsage, options->audio + ": " + *why);
  }
  if (options->toc) return PrintToc(*setup);
  DisplayKind display = options->display;
  if (display == DisplayKind::Auto) {
    if (DisplayAvailable()) {
      display = DisplayKind::Window;
    } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      display = DisplayKind::Terminal;
    } else {
      return Fail(host::kExitHostFailure, "no display and no terminal to show the player; use --display headless");
    }
  }
  // From here a signal that asks the player to end is taken at the next keyboard poll.
  host::CatchQuitSignals(nullptr);
  std::unique_ptr<host::Presenter> presenter;
  try {
    if (display == DisplayKind::Headless) {
      presenter = OpenHeadless(*options, error);
      if (!presenter) return Fail(host::kExitUsage, error);
    } else if (display == DisplayKind::Window) {
      presenter = host::OpenWindow(options->prompt, options->verbose);
    } else {
      presenter = host::OpenTerminal();
    }
  } catch (const host::HostFailure& e) {
    return Fail(host::kExitHostFailure, e.what());
  }
  const int code = host::RunSession(*options, *setup, *presenter);
  presenter.reset();
  setup.reset();
  host::EndByPendingSignal();  // a run ended by a signal ends as that signal would
  return code;
}

}  // namespace
