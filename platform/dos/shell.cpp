#include "platform/dos/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace platform {

std::vector<std::string> ShellArguments(std::string_view comspec, std::string_view command) {
  std::vector<std::string> args;
  if (!comspec.empty()) {
    args = {std::string(comspec), "/C", std::string(command)};
  } else {
    const char* shell = std::getenv("SHELL");
    const std::string host = (shell != nullptr && *shell != '\0') ? shell : "/bin/sh";
    const std::string cmd(command);
    if (strcasecmp(cmd.c_str(), "COMMAND.COM") == 0 || strcasecmp(cmd.c_str(), "COMMAND") == 0) {
      args = {host};
    } else {
      args = {host, "-c", cmd};
    }
  }
  return args;
}

ShellOutcome ProcessShell::Run(std::string_view comspec, std::string_view command) {
  std::vector<std::string> args = ShellArguments(comspec, command);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (console_ == ShellConsole::Detached) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == ENOMEM || rc == EAGAIN) return ShellOutcome::OutOfMemory;
  if (rc != 0) return ShellOutcome::Refused;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // glibc's posix_spawn reports a failed exec as its result, so reaching here means the
  // interpreter ran; its exit status is its own affair.
  return ShellOutcome::Ran;
}

}  // namespace platform
