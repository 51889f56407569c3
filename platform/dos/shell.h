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

enum class ShellConsole {
  Inherit,  // the interpreter shares the program's terminal
  Detached  // no terminal: stdin is /dev/null and its output goes to stderr
};

// The host command line that stands for "COMSPEC /C command": COMSPEC with "/C" and the
// command when it is set; else the host's shell, interactive for "COMMAND.COM".
std::vector<std::string> ShellArguments(std::string_view comspec, std::string_view command);

// Runs the interpreter as a host process. With COMSPEC set it runs that program with
// "/C" and the command, as DOS would. Without it the host's own shell ($SHELL, else
// /bin/sh) stands in for COMMAND.COM: the command "COMMAND.COM" (a second, interactive
// interpreter) starts it interactively, any other command runs with -c.
class ProcessShell final : public ShellLauncher {
 public:
  explicit ProcessShell(ShellConsole console) : console_(console) {}
  ShellOutcome Run(std::string_view comspec, std::string_view command) override;

 private:
  ShellConsole console_;
};

}  // namespace platform
