#pragma once
// The host's own failures, apart from the program's stops and ends: the rooms below the
// run (discs, drives, sound, presenters) throw them, and the run turns each into its exit
// code and one line on stderr.
#include <stdexcept>
#include <string>

namespace host {

// The host could not do its part: a window or terminal that cannot be had, a recording
// or screenshot that cannot be written. Exit code 1.
class HostFailure : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A disc image or a drive that cannot be used: the message names the file or device (and
// the line, for a sheet) and the reason. Exit code 4.
class DiscError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws DiscError for `where` (a file or device) and `why`.
[[noreturn]] inline void DiscFail(const std::string& where, const std::string& why) {
  throw DiscError(where + ": " + why);
}

}  // namespace host
