/*
 * Builds the host argument list for "COMSPEC /C command". A set COMSPEC is passed through with
 * "/C" and the command, even for COMMAND.COM.
 */
#include "platform/dos/shell.h"

#include <strings.h>
#include <cstdlib>
#include <vector>

namespace platform {

std::vector<std::string> ShellArguments(std::string_view comspec, std::string_view command) {
  std::vector<std::string> args;
  if (!comspec.empty()) {
    args = {std::string(comspec), "/C", std::string(command)};
  } else {
    const char* shell = std::getenv("SHELL");
    // An unset or empty SHELL falls back to /bin/sh.
    const std::string host = (shell != nullptr && *shell != '\0') ? shell : "/bin/sh";
    const std::string cmd(command);
    // The whole command is compared without regard to case; a match starts the host shell with no
    // arguments.
    if (strcasecmp(cmd.c_str(), "COMMAND.COM") == 0 || strcasecmp(cmd.c_str(), "COMMAND") == 0) {
      args = {host};
    } else {
      args = {host, "-c", cmd};
    }
  }
  return args;
}

}  // namespace platform
