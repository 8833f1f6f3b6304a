#include "platform/host_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_codes.h"
#include "platform/host_errors.h"

namespace karv {
namespace {

// A divide's block, and the most a user may ask for by default.
constexpr int kPipeBytes = 1 << 20;

}  // namespace

int HostOpenStream(const std::string& host_path, int* error) {
  *error = dos_error::kFileNotFound;
  int fd = -1;
  if (host_path.empty()) {
    // A descriptor of its own, so that the file calls' handles stay above 2;
    // the keys of a prompt then come from the terminal, never from the data
    // (without one, a key read finds the end of its input).
    fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0) {
      int keys = open("/dev/tty", O_RDONLY | O_CLOEXEC);
      if (keys < 0) keys = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (keys >= 0) {
        dup2(keys, 0);
        close(keys);
      }
    }
  } else {
    do {
      fd = open(host_path.c_str(), O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) {
    *error = DosErrorOf(errno);
    return 0;
  }
  struct stat st;
  const bool fifo = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  if (!host_path.empty() && !fifo) {
    close(fd);
    return 0;
  }
  // A larger pipe lets the writer go on while a piece takes a block: a hint,
  // refused past the system's limit for a user.
  if (fifo) fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
  return fd;
}

int64_t HostReadFull(int fd, void* buffer, size_t n, bool* failed) {
  uint8_t* at = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, at + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) break;
    if (r < 0) {
      *failed = true;
      return got > 0 ? static_cast<int64_t>(got) : -1;
    }
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

bool HostIsFifo(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool HostInputIsTerminal() { return isatty(0) == 1; }

}  // namespace karv
