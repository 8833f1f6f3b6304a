/*
 * Repeats write until the whole buffer is out, waiting in poll while a non-blocking descriptor is
 * full.
 */
#include "platform/descriptor_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace karv {

int WriteAllToDescriptor(int fd, const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  size_t left = n;
  while (left > 0) {
    const ssize_t written = ::write(fd, p, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd out = {fd, POLLOUT, 0};
      // An interrupted poll just leads back to write, which reports EAGAIN again if there is still
      // no room.
      if (poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
      return errno;
    }
    if (written < 0) return errno;
    if (written == 0) return EIO;
    p += written;
    left -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace karv
