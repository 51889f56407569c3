#pragma once
// The signals that ask the player to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT), taken at a
// safe place: the handler only notes the signal; the run ends at the next keyboard poll
// as any host ending does (the recording finished, the terminal given back), and then the
// process ends as the signal's default action would. A second such signal while the
// first is pending gives the terminal back and ends the process at once.
#include <signal.h>

namespace host {

// Installs the handlers. `emergency` (async-signal-safe, may be null) runs before the
// process ends at once on a second signal.
void CatchQuitSignals(void (*emergency)());
// Throws platform::HostQuit when a signal is pending.
void QuitIfSignalled();
// Ends the process by the pending signal's default action; returns when none is pending.
void EndByPendingSignal();

// While one of these lives, SIGINT and SIGQUIT (typed at a terminal, they reach every
// process on it) are ignored by the player: they belong to the command interpreter
// that shares its terminal, as system() treats them.
class IgnoreTerminalInterrupts {
 public:
  IgnoreTerminalInterrupts();
  ~IgnoreTerminalInterrupts();
  IgnoreTerminalInterrupts(const IgnoreTerminalInterrupts&) = delete;
  IgnoreTerminalInterrupts& operator=(const IgnoreTerminalInterrupts&) = delete;

 private:
  struct sigaction savedInterrupt_ {};
  struct sigaction savedQuit_ {};
};

}  // namespace host
