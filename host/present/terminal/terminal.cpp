// The terminal presenter.
#include "host/present/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include "host/common/errors.h"
#include "host/common/quit_signal.h"
#include "host/common/write_all.h"
#include "host/present/pacing.h"
#include "host/present/snapshot.h"
#include "host/present/terminal/terminal_view.h"
#include "host/shell/spawner.h"

namespace host {
namespace {

constexpr int kPictureHertz = 30;  // the terminal's picture rate
// Entering also keeps the terminal's title on its stack (CSI 22 t); leaving gives it back.
constexpr const char kEnterScreen[] = "\x1b[22;0t\x1b[?1049h\x1b[?25l\x1b[H";
constexpr const char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l\x1b[23;0t";

// What a signal handler needs to give the terminal back: kept where the handler can
// reach it, written only before the handlers are installed and while they are.
struct SavedTerminal {
  termios original{};
  volatile sig_atomic_t raw = 0;
  volatile sig_atomic_t fullScreen = 0;
  volatile sig_atomic_t resized = 0;
};
SavedTerminal gSaved;

void WriteOut(const char* text, std::size_t size) { WriteAll(STDOUT_FILENO, text, size); }

// Async-signal-safe: only write and tcsetattr.
void GiveTerminalBack() {
  if (gSaved.fullScreen != 0) {
    WriteOut(kLeaveScreen, sizeof kLeaveScreen - 1);
    gSaved.fullScreen = 0;
  }
  if (gSaved.raw != 0) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved.original);
    gSaved.raw = 0;
  }
}

void OnResize(int) { gSaved.resized = 1; }

// Async-signal-safe: only tcsetattr.
void EnterRaw() {
  termios raw = gSaved.original;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  gSaved.raw = 1;
}

// Ctrl+Z: the terminal is given back as on exit (main screen, cursor, title, modes)
// before the process stops; when `fg` continues it, the keys are raw again and the next
// poll takes the screen and draws it whole. While the DOS prompt has the terminal,
// nothing of it is the player's to give or take.
void OnStop(int) {
  const int savedErrno = errno;
  const bool wasRaw = gSaved.raw != 0;
  GiveTerminalBack();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until continued
  stop.sa_handler = OnStop;
  sigaction(SIGTSTP, &stop, nullptr);
  if (wasRaw) {
    EnterRaw();
    gSaved.resized = 1;  // the screen is drawn whole again
  }
  errno = savedErrno;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class TerminalPresenter final : public Presenter,
                                public platform::HostPort,
                                public platform::RetraceObserver,
                                public platform::ShellLauncher {
 public:
  TerminalPresenter() {
    // A signal that ends the player is taken at the next poll, so the recording is
    // finished before the terminal is given back; asked twice, it is given back at once.
    CatchQuitSignals(&GiveTerminalBack);
    std::signal(SIGWINCH, OnResize);
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &stop, nullptr);
    if (pipe2(wakePipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
    EnterRaw();
  }
  ~TerminalPresenter() override {
    GiveTerminalBack();
    std::signal(SIGWINCH, SIG_DFL);
    std::signal(SIGTSTP, SIG_DFL);
    for (const int fd : wakePipe_) {
      if (fd >= 0) close(fd);
    }
  }
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  void Show(const MachineView& view) override { view_.emplace(view); }
  void ShowCaption(const std::string& caption) override {
    caption_ = caption;
    if (gSaved.fullScreen != 0) WriteCaption();
  }
  platform::HostPort& port() override { return *this; }
  platform::ShellLauncher& shell() override { return *this; }
  platform::RetraceObserver* retrace() override { return this; }
  std::uint64_t polls() const override { return pacing_.polls(); }
  void Wake() override {
    if (wakePipe_[1] < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wakePipe_[1], &byte, 1);  // full: a wake-up waits already
  }

  void Finish(Ending ending) override {
    GiveTerminalBack();
    // What the program left on the text screen stays in the terminal, as on DOS: the
    // banner after Q, "Initialization error." where the program was started.
    if (ending != Ending::HostQuit && view_->video.mode().number == 0) WriteText(view_->video);
  }

  void KeyboardPoll() override {
    pacing_.Poll();
    view_->tickSound();
    ReadKeys(0);
    Present();
    int waitMs = pacing_.IdleWaitMs(view_->keyboard.size(), view_->untilDriveMoves());
    if (decoder_.pending()) waitMs = std::min(waitMs, KeyDecoder::kEscapeWaitMs);  // a lone ESC is a key soon
    if (waitMs > 0) ReadKeys(waitMs);
  }

  void PageFlipped() override {
    // A flip reaches the terminal at its picture rate, as a VGA shows a new page only at
    // vertical retrace.
    pacing_.AwaitPicture();
    Present();
  }

  platform::ShellOutcome Run(std::string_view comspec, std::string_view command) override {
    Present();
    // The shell gets the terminal as the user had it, below what the program printed.
    GiveTerminalBack();
    WriteText(view_->video);
    const platform::ShellOutcome outcome = shell_.Run(comspec, command);
    EnterRaw();
    shown_.cells.clear();  // redraw everything when the program draws again
    return outcome;
  }

  // Prints the text screen's rows up to its last non-blank one, as plain lines.
  static void WriteText(const platform::VideoAdapter& video) {
    const std::string out = ScreenTextForTerminal(video);
    WriteOut(out.data(), out.size());
  }

 private:
  void ReadKeys(int waitMs) {
    std::array<pollfd, 2> fds{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{wakePipe_[0], POLLIN, 0}};
    const int ready = poll(fds.data(), wakePipe_[0] >= 0 ? 2 : 1, waitMs);
    const pollfd& p = fds[0];
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      char drained[64];
      while (read(wakePipe_[0], drained, sizeof drained) > 0) {
      }
    }
    keys_.clear();
    if (ready > 0 && (p.revents & POLLIN) != 0) {
      char bytes[256];
      const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n > 0) decoder_.Feed(bytes, static_cast<std::size_t>(n), NowMs(), keys_);
    } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) != 0) {
      throw platform::HostQuit{0};  // the terminal has gone
    }
    decoder_.Idle(NowMs(), keys_);
    for (const platform::BiosKey& k : keys_) view_->keyboard.Push(k);
  }

  void Present() {
    if (view_->video.startupScreen()) return;  // still the user's own terminal
    if (gSaved.fullScreen == 0) {
      WriteOut(kEnterScreen, sizeof kEnterScreen - 1);
      gSaved.fullScreen = 1;
      shown_.cells.clear();
      if (!caption_.empty()) WriteCaption();
    }
    if (gSaved.resized != 0) {
      gSaved.resized = 0;
      shown_.cells.clear();
    }
    const platform::RowRange written = view_->video.TakeWrittenRows();
    if (written.empty() && !shown_.cells.empty()) return;  // nothing new to show
    const TermFrame& current = renderer_.Update(view_->video, written);
    // Rows written again as they were (the readout, each pass) leave the terminal as it is.
    if (!renderer_.changed() && !shown_.cells.empty()) return;
    out_.clear();
    DiffTerminal(shown_, current, out_);
    if (!out_.empty()) WriteOut(out_.data(), out_.size());
    shown_ = current;
  }

  // The terminal's title (OSC 2); the caption holds no control characters.
  void WriteCaption() {
    const std::string osc = "\x1b]2;" + caption_ + "\x1b\\";
    WriteOut(osc.data(), osc.size());
  }

  std::optional<MachineView> view_;
  std::string caption_;
  ProcessShell shell_{Console::Inherit};
  KeyDecoder decoder_;
  std::vector<platform::BiosKey> keys_;
  TerminalRenderer renderer_;
  TermFrame shown_;  // what the terminal shows
  std::string out_;
  Pacing pacing_{kPictureHertz};
  std::array<int, 2> wakePipe_{-1, -1};  // Wake writes, the waiting poll reads
};

}  // namespace

std::unique_ptr<Presenter> OpenTerminal() {
  if (tcgetattr(STDIN_FILENO, &gSaved.original) != 0) {
    throw HostFailure("stdin is not a terminal (try --display headless)");
  }
  return std::make_unique<TerminalPresenter>();
}

}  // namespace host
