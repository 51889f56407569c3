/*
 * Finds and starts the command interpreter as a child process and owns it until it is reaped.
 * FindProgram resolves the name against PATH. Child::Start copies the arguments and environment
 * before forking, forks (or uses forkpty for a pseudo-terminal), and learns through a
 * close-on-exec pipe whether execve succeeded. A Child not yet reaped is hung up on and waited for
 * when destroyed, and its terminal master is closed; ProcessShell::Run starts one and waits for
 * it.
 */
#include "host/shell/spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/common/quit_signal.h"

extern char** environ;

namespace host {
namespace {

// The pseudo-terminal gets the size of the 80 by 25 text screen.
constexpr unsigned short kRows = 25;
constexpr unsigned short kColumns = 80;

// Requires a regular file, so a directory with its execute bit set is skipped during the PATH
// search.
bool Executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// ENOMEM, EAGAIN (no room for another process) and E2BIG (arguments and environment too large)
// count as lack of room; anything else, such as ENOENT or EACCES, is a refusal.
platform::ShellOutcome OutcomeOf(int error) {
  return error == ENOMEM || error == EAGAIN || error == E2BIG ? platform::ShellOutcome::OutOfMemory
                                                              : platform::ShellOutcome::Refused;
}

void CloseIfOpen(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace

std::optional<std::string> FindProgram(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // A name with a slash is taken unchecked; if it cannot run, execve's error comes back through
  // the report pipe.
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const char* path = std::getenv("PATH");
  const std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = dirs.find(':', from);
    // Each entry runs up to the next colon, and the last entry to the end. For "/bin::/usr/bin"
    // the candidates are /bin, . and /usr/bin.
    std::string_view dir = dirs.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
    if (dir.empty()) dir = ".";  // an empty entry is the working directory, as shells read it
    std::string candidate = std::string(dir) + "/" + std::string(name);
    if (Executable(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    from = colon + 1;
  }
}

Child Child::Start(const std::vector<std::string>& argv, Console console, platform::ShellOutcome& outcome) {
  Child child;
  // Each early return leaves the Child unstarted (pid -1), with this outcome.
  outcome = platform::ShellOutcome::Refused;
  const std::optional<std::string> program = argv.empty() ? std::nullopt : FindProgram(argv[0]);
  if (!program) return child;
  // Everything the child needs is made before the fork: between fork and exec it makes
  // only calls that are safe in a copy of a process with threads.
  std::vector<std::string> args = argv;
  // The pointers point into the local copy `args`, which stays alive in the child until execve.
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // On a pseudo-terminal every inherited TERM entry is dropped, so exactly one TERM reaches the
    // child.
    if (console != Console::PseudoTerminal || std::strncmp(*e, "TERM=", 5) != 0) env.emplace_back(*e);
  }
  if (console == Console::PseudoTerminal) env.emplace_back("TERM=xterm");  // what libvterm understands
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A pipe that the child's exec closes, or that it writes errno into when exec fails.
  std::array<int, 2> report{-1, -1};
  if (pipe2(report.data(), O_CLOEXEC) != 0) {
    outcome = OutcomeOf(errno);
    return child;
  }
  // Opened before the fork. O_CLOEXEC closes this descriptor at exec, while the copy made by dup2
  // onto stdin stays open.
  const int devNull = console == Console::Detached ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  pid_t pid = -1;
  if (console == Console::PseudoTerminal) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    // In the parent, forkpty stores the master side in child.terminal_.
    pid = forkpty(&child.terminal_, nullptr, nullptr, &size);
  } else {
    pid = fork();
  }
  if (pid == 0) {
    close(report[0]);
    // The interpreter takes the signals that end a program as any program does, whatever
    // the player does with them meanwhile.
    for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    if (console == Console::Detached) {
      if (devNull >= 0) dup2(devNull, STDIN_FILENO);
      // If /dev/null could not be opened, stdin stays inherited, but stdout still goes to stderr.
      dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    execve(program->c_str(), argp.data(), envp.data());
    const int error = errno;
    // The parent acts on the errno it reads, not on these exit codes.
    if (write(report[1], &error, sizeof error) < 0) _exit(126);
    _exit(127);
  }
  // errno is saved before the close calls below can change it.
  const int forkError = errno;
  // With the parent's write end closed, the read below sees end-of-file as soon as the child's
  // successful exec closes the last copy.
  close(report[1]);
  CloseIfOpen(devNull);
  if (pid < 0) {
    close(report[0]);
    outcome = OutcomeOf(forkError);
    return child;
  }
  child.pid_ = pid;
  int execError = 0;
  ssize_t got = 0;
  do {
    // Blocks until either exec succeeds (end-of-file, got 0) or fails (the errno arrives). The
    // read is retried only when a signal interrupts it.
    got = read(report[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // A full int means exec failed. The child is reaped and the terminal closed, and pid_ is reset
  // so that the returned Child is unstarted and its destructor does nothing.
  if (got == static_cast<ssize_t>(sizeof execError)) {
    child.Wait();
    CloseIfOpen(child.terminal_);
    child.terminal_ = -1;
    child.pid_ = -1;
    outcome = OutcomeOf(execError);
    return child;
  }
  outcome = platform::ShellOutcome::Ran;
  return child;
}

// The source gives up its pid and terminal, so only one Child hangs up, waits and closes.
Child::Child(Child&& other) noexcept : pid_(other.pid_), terminal_(other.terminal_), reaped_(other.reaped_) {
  other.pid_ = -1;
  other.terminal_ = -1;
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    HangUp();
    Wait();
  }
  CloseIfOpen(terminal_);
}

bool Child::Ended() {
  if (pid_ <= 0 || reaped_) return true;
  int status = 0;
  // WNOHANG returns at once; the child counts as ended only when waitpid reports this pid.
  if (waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

void Child::Wait() {
  if (pid_ <= 0 || reaped_) return;
  if (terminal_ >= 0) {
    // Read until the terminal reports that nothing is left on its other side.
    std::array<char, 4096> drop{};
    for (;;) {
      pollfd p{terminal_, POLLIN, 0};
      // The 100 ms timeout lets Ended be checked even while the child writes nothing and the
      // terminal has not hung up.
      if (poll(&p, 1, 100) < 0 && errno != EINTR) break;
      if ((p.revents & POLLIN) != 0) {
        // A read of 0 or an error means the other side has closed.
        if (read(terminal_, drop.data(), drop.size()) <= 0) break;
      } else if ((p.revents & (POLLHUP | POLLERR)) != 0 || Ended()) {
        break;
      }
    }
  }
  int status = 0;
  while (!reaped_) {
    const pid_t r = waitpid(pid_, &status, 0);
    // Any error other than EINTR also ends the loop, so a pid that cannot be waited for never
    // blocks forever.
    if (r == pid_ || (r < 0 && errno != EINTR)) reaped_ = true;
  }
}

void Child::HangUp() {
  if (pid_ > 0 && !reaped_) kill(pid_, SIGHUP);
}

platform::ShellOutcome ProcessShell::Run(std::string_view comspec, std::string_view command) {
  // Only on a shared terminal is IgnoreTerminalInterrupts held, for the whole of Run, since the
  // optional lives until return.
  std::optional<IgnoreTerminalInterrupts> ignore;
  if (console_ == Console::Inherit) ignore.emplace();
  platform::ShellOutcome outcome = platform::ShellOutcome::Refused;
  Child child = Child::Start(platform::ShellArguments(comspec, command), console_, outcome);
  // Its exit status is its own affair: it ran.
  child.Wait();
  return outcome;
}

}  // namespace host
