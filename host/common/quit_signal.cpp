#include "host/common/quit_signal.h"

#include <unistd.h>

#include <csignal>

#include "platform/host_port.h"

namespace host {
namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by the handler, read by the program's thread.
volatile sig_atomic_t gPending = 0;
void (*gEmergency)() = nullptr;

// Ends the process by `sig`'s default action: unblocked (a handler runs with its own
// signal blocked), then raised. Async-signal-safe.
[[noreturn]] void EndBy(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // a signal whose default is to be ignored
}

void OnQuitSignal(int sig) {
  if (gPending != 0) {
    // Asked twice: the program did not get to a poll in time. End now.
    if (gEmergency != nullptr) gEmergency();
    EndBy(sig);
  }
  gPending = sig;
}

}  // namespace

void CatchQuitSignals(void (*emergency)()) {
  gEmergency = emergency;
  struct sigaction action {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int sig : kQuitSignals) {
    // A hang-up ignored from the start stays ignored: the player was started by nohup.
    struct sigaction current {};
    if (sig == SIGHUP && sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

void QuitIfSignalled() {
  if (const int sig = gPending; sig != 0) throw platform::HostQuit{128 + sig};
}

void EndByPendingSignal() {
  if (const int sig = gPending; sig != 0) EndBy(sig);
}

IgnoreTerminalInterrupts::IgnoreTerminalInterrupts() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &savedInterrupt_);
  sigaction(SIGQUIT, &ignore, &savedQuit_);
}

IgnoreTerminalInterrupts::~IgnoreTerminalInterrupts() {
  sigaction(SIGINT, &savedInterrupt_, nullptr);
  sigaction(SIGQUIT, &savedQuit_, nullptr);
}

}  // namespace host
