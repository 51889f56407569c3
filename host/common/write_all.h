#pragma once
// Writing everything to a descriptor (a terminal, a pseudo-terminal).
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace host {

// Writes all `size` bytes of `data` to `fd`, going on after a short or interrupted write;
// false when the descriptor takes no more. Async-signal-safe: only write(2).
inline bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace host
