#include "platform/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace karv {

int ReadStdinByte(int timeout_ms) {
  if (timeout_ms >= 0) {
    struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
    int r;
    do {
      r = poll(&pfd, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return kKeyInputTimedOut;
  }
  unsigned char c;
  for (;;) {
    ssize_t r = read(STDIN_FILENO, &c, 1);
    if (r == 1) return c;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A stdin left non-blocking: no key yet is no end of input.
      struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
      if (poll(&pfd, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return kKeyInputEnded;
  }
}

int ReadHostKey(KeyDecoder* decoder, KeyMode mode) {
  KeyStep step = StartKey(decoder, mode);
  while (!step.done) step = FeedKey(decoder, ReadStdinByte(step.wait_ms));
  return step.key;
}

}  // namespace karv
