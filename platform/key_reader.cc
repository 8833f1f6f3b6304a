#include "platform/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace karv {
namespace {

// Where keys are read: stdin unless the run reads them from its terminal.
int g_key_fd = STDIN_FILENO;

}  // namespace

void SetKeyInput(int fd) { g_key_fd = fd; }

int ReadStdinByte(int timeout_ms, int wake_fd) {
  if (timeout_ms >= 0 || wake_fd >= 0) {
    struct pollfd pfd[2] = {{g_key_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int r;
    do {
      r = poll(pfd, wake_fd >= 0 ? 2 : 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return kKeyInputTimedOut;
    // A failed poll leaves the answer to the read below.
    if (r > 0 && wake_fd >= 0 && (pfd[1].revents & POLLIN)) return kKeyInputWoken;
    if (r < 0 && timeout_ms >= 0) return kKeyInputTimedOut;
  }
  unsigned char c;
  for (;;) {
    ssize_t r = read(g_key_fd, &c, 1);
    if (r == 1) return c;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A stdin left non-blocking: no key yet is no end of input.
      struct pollfd pfd = {g_key_fd, POLLIN, 0};
      if (poll(&pfd, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return kKeyInputEnded;
  }
}

int ReadHostKeyOrWake(KeyDecoder* decoder, int wake_fd, KeyMode mode) {
  KeyStep step = StartKey(decoder, mode);
  while (!step.done) {
    // An unlimited wait is one for a key's first byte (a sequence dropped
    // whole waits so too): only there may the key read end without a key.
    const int input = ReadStdinByte(step.wait_ms, step.wait_ms < 0 ? wake_fd : -1);
    if (input == kKeyInputWoken) return kKeyInputWoken;
    step = FeedKey(decoder, input);
  }
  return step.key;
}

int ReadHostKey(KeyDecoder* decoder, KeyMode mode) {
  KeyStep step = StartKey(decoder, mode);
  while (!step.done) step = FeedKey(decoder, ReadStdinByte(step.wait_ms));
  return step.key;
}

}  // namespace karv
