#pragma once
// libcdio's messages. Its own handler prints them and ends the process on an error; the
// player's says them on stderr with --verbose only, and never ends anything: a failure
// reaches the program as a result, and the program says it in its own words.
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A message of libcdio's as clean lines of ours: its own line ends (at the end of some
// messages, within others) end a line rather than show as characters; blank lines go.
std::vector<std::string> CdioLogLines(std::string_view message);

// Puts the player's handler in place (again: cheap); every opening of an image or a
// drive does this first.
void RouteCdioLog();
// Whether libcdio's messages are said on stderr (--verbose).
void SayCdioLog(bool say);

}  // namespace host
