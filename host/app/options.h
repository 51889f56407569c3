#pragma once
// The command line: the machine's settings (the DOS program itself takes no arguments).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/present/presenter.h"

namespace host {

enum class DisplayKind { Auto, Window, Terminal, Headless };
enum class ClockKind { Auto, Real, Manual };

struct Options {
  std::optional<std::string> disc;
  std::optional<std::string> drive;
  bool noDrive = false;
  bool analog = false;  // with --drive: the drive plays through its own output
  DisplayKind display = DisplayKind::Auto;
  std::optional<std::string> script;
  std::string audio = "default";
  ClockKind clock = ClockKind::Auto;
  PromptPlace prompt = PromptPlace::Window;
  bool toc = false;  // print the table of contents and exit
  bool verbose = false;
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name; on error returns nothing and sets `error`
// to one line naming the option.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error);

extern const char* const kUsage;

}  // namespace host
