#pragma once
// Keeps what a library prints on stderr by itself (ALSA's complaints about a missing
// sound card, libcue's syntax messages) out of the user's terminal while it is in scope.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace host {

class QuietStderr {
 public:
  explicit QuietStderr(bool quiet = true) {
    if (!quiet) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace host
