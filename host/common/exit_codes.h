#pragma once
// The program's exit codes, one table for the man page, the README and the tests.
namespace host {

inline constexpr int kExitOk = 0;           // Q, a failed start-up, the end of a script
inline constexpr int kExitHostFailure = 1;  // the host could not do its part (display, files)
inline constexpr int kExitUsage = 2;        // a bad option or a bad script line
inline constexpr int kExitStopped = 3;      // "Illegal function call" or "Out of memory"
inline constexpr int kExitBadDisc = 4;      // a disc image or drive that cannot be used

}  // namespace host
