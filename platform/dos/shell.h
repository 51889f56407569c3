#pragma once
// Starting the command interpreter, as DOS program execution does for the program.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ShellOutcome {
  Ran,          // the interpreter ran and has ended; its exit status is not examined
  OutOfMemory,  // the host refused to start it for lack of memory
  Refused,      // any other refusal: not found, not executable, ...
};

class ShellLauncher {
 public:
  virtual ~ShellLauncher() = default;
  // `comspec` is the COMSPEC variable's value, empty when it is not set; `command` is
  // what follows "/C" on the command line.
  virtual ShellOutcome Run(std::string_view comspec, std::string_view command) = 0;
};

// The host command line that stands for "COMSPEC /C command": COMSPEC with "/C" and the
// command when it is set; else the host's shell, interactive for "COMMAND.COM".
std::vector<std::string> ShellArguments(std::string_view comspec, std::string_view command);

}  // namespace platform
