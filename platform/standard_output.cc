#include "platform/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace karv {

int64_t WriteAllToStandardOutput(const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  size_t left = n;
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, p, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EPIPE) return Platform::kStandardOutputClosed;
    // A descriptor another program left non-blocking: wait for room.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
      if (poll(&out, 1, -1) < 0 && errno != EINTR) return -1;
      continue;
    }
    if (written <= 0) return -1;
    p += written;
    left -= static_cast<size_t>(written);
  }
  return static_cast<int64_t>(n);
}

void WriteAllToStandardError(const char* bytes, size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    n -= static_cast<size_t>(written);
  }
}

bool StandardOutputIsATerminal() { return isatty(STDOUT_FILENO) != 0; }

int OpenControllingTerminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

}  // namespace karv
