#include "platform/host_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_codes.h"
#include "platform/host_errors.h"

namespace karv {

int HostOpenStream(const std::string& host_path, int* error) {
  *error = dos_error::kFileNotFound;
  int fd = -1;
  if (host_path.empty()) {
    // A descriptor of its own, so that the file calls' handles stay above 2.
    fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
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
  if (!host_path.empty() && (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {
    close(fd);
    return 0;
  }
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
