#pragma once
// Starting the command interpreter as a host process, the one way every presenter does
// it: one rule for finding the program, one owner of the child and its terminal.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/shell.h"

namespace host {

enum class Console {
  Inherit,         // the child shares the program's terminal
  Detached,        // no terminal: stdin is /dev/null and its output goes to stderr
  PseudoTerminal,  // an 80 x 25 pseudo-terminal whose other side the caller reads and writes
};

// The file a program name runs: a name with a slash as it stands, a bare name looked up
// in PATH (/bin:/usr/bin when PATH is unset) as a shell finds commands. Nothing when no
// executable file of that name is found.
std::optional<std::string> FindProgram(std::string_view name);

// A child process and, on a pseudo-terminal, that terminal's master side. However its
// owner leaves, a child still running is hung up on and waited for, and the terminal
// closed.
class Child {
 public:
  // Starts argv[0] with its arguments. `outcome` says whether it started, and if not
  // why: Refused when the program is not found or cannot be run, OutOfMemory when the
  // host has no room for another process.
  static Child Start(const std::vector<std::string>& argv, Console console, platform::ShellOutcome& outcome);

  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // The pseudo-terminal's master side; -1 on the other consoles.
  int terminal() const { return terminal_; }
  // Whether the child has ended; never waits.
  bool Ended();
  // Waits for the child to end; on a pseudo-terminal, what it still writes is read and
  // dropped meanwhile so that it never blocks on a full terminal.
  void Wait();
  // Tells the child its terminal has gone (SIGHUP).
  void HangUp();

 private:
  int pid_ = -1;
  int terminal_ = -1;
  bool reaped_ = false;
};

// The launcher behind RunShell for presenters whose interpreter needs no screen drawn
// for it: runs "COMSPEC /C command" (or the host's shell) to its end on `console`.
class ProcessShell final : public platform::ShellLauncher {
 public:
  explicit ProcessShell(Console console) : console_(console) {}
  platform::ShellOutcome Run(std::string_view comspec, std::string_view command) override;

 private:
  Console console_;
};

}  // namespace host
