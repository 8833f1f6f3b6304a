#include "platform/host_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos_codes.h"
#include "platform/dos_time.h"
#include "platform/host_errors.h"
#include "platform/reserved_files.h"

namespace karv {

namespace {

// A FIFO, socket or device in a file's place would block the open or the
// reads and writes for ever: it is opened without blocking, looked at, and
// refused unless it is a regular file; the handle then blocks as usual.
int KeepRegular(int fd) {
  if (fd < 0) return 0;
  struct stat st;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return 0;
  }
  return fd;
}

}  // namespace

int HostOpenRead(const std::string& host_path, int* error) {
  const int opened = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A folder or a device is no file to read: it counts as not found.
  if (error != nullptr) *error = opened < 0 ? DosErrorOf(errno) : dos_error::kFileNotFound;
  const int fd = KeepRegular(opened);
  if (fd == 0) return 0;
  // Files are read front to back: a larger read-ahead serves the chunks.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

int HostCreateTruncate(const std::string& host_path) {
  // Truncated only once it is known to be a regular file.
  const int fd = KeepRegular(
      open(host_path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (fd == 0) return 0;
  int rc;
  while ((rc = ftruncate(fd, 0)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    close(fd);
    return 0;
  }
  return fd;
}

int HostOpenInPlace(const std::string& host_path, int* fd) {
  const int opened =
      open(host_path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) return DosErrorOf(errno);
  *fd = KeepRegular(opened);
  // A folder, FIFO or device where a file was: no file to go on writing.
  return *fd == 0 ? dos_error::kAccessDenied : 0;
}

int HostCutToLength(int fd, uint64_t length) {
  if (length > static_cast<uint64_t>(INT64_MAX)) return -1;
  int rc;
  while ((rc = ftruncate(fd, static_cast<off_t>(length))) != 0 && errno == EINTR) {
  }
  return rc == 0 ? 0 : -1;
}

int64_t HostRead(int fd, void* buffer, size_t n) {
  for (;;) {
    ssize_t r = read(fd, buffer, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

int64_t HostWrite(int fd, const void* buffer, size_t n) {
  for (;;) {
    ssize_t r = write(fd, buffer, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

int64_t HostSeekBy(int fd, int64_t delta) { return lseek(fd, static_cast<off_t>(delta), SEEK_CUR); }

int64_t HostWriteAt(int fd, const void* buffer, size_t n, uint64_t offset) {
  // off_t is signed, so a larger offset would turn negative in the cast below.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return -1;
  for (;;) {
    ssize_t r = pwrite(fd, buffer, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

int64_t HostReadAt(int fd, void* buffer, size_t n, uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return -1;
  for (;;) {
    ssize_t r = pread(fd, buffer, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

namespace {

// $TMPDIR when it is an absolute path, else /tmp.
const char* ScratchFolder() {
  const char* dir = getenv("TMPDIR");
  return dir == nullptr || dir[0] != '/' ? "/tmp" : dir;
}

}  // namespace

int HostScratchSpace(uint64_t* free_bytes) {
  struct statvfs vfs;
  if (statvfs(ScratchFolder(), &vfs) != 0) return DosErrorOf(errno);
  *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
  return 0;
}

int HostOpenScratch() {
  const char* dir = ScratchFolder();
  int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // File systems without O_TMPFILE: a named file, gone at once.
    std::string name = std::string(dir) + "/karv-scratch-XXXXXX";
    fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  return fd < 0 ? 0 : fd;
}

int HostReserveScratch(int fd, uint64_t offset, uint64_t n) {
  if (n == 0) return 0;
  if (offset > static_cast<uint64_t>(INT64_MAX) || n > static_cast<uint64_t>(INT64_MAX) - offset) {
    return -1;
  }
  // posix_fallocate returns its error rather than setting errno.
  int rc;
  while ((rc = posix_fallocate(fd, static_cast<off_t>(offset), static_cast<off_t>(n))) == EINTR) {
  }
  return rc == 0 ? 0 : -1;
}

int64_t HostCopy(int from, int to, size_t n, bool* copy_ok) {
  if (!*copy_ok) return -1;
  for (;;) {
    // With null offsets the kernel uses and advances both descriptors' own positions, so plain
    // reads and writes can carry on where the copying stopped.
    ssize_t r = copy_file_range(from, nullptr, to, nullptr, n, 0);
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      *copy_ok = false;  // the file systems refuse it: read and write from now on
    }
    return -1;
  }
}

void HostReserveSpace(int fd, uint64_t offset, uint64_t n) {
  // fallocate itself, never an emulation that writes zeros; KEEP_SIZE, so
  // the size stays what the writes make it.
  if (n == 0 || offset > static_cast<uint64_t>(INT64_MAX) ||
      n > static_cast<uint64_t>(INT64_MAX) - offset) {
    return;
  }
  // In memory the blocks cost the same whenever they are taken, and taking
  // them ahead only zeroes pages the writes then fill: measured 12 % slower.
  struct statfs fs;
  if (fstatfs(fd, &fs) == 0 && fs.f_type == TMPFS_MAGIC) return;
  const off_t at = static_cast<off_t>(offset);
  WatchReservedFile(fd);
  while (fallocate(fd, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(n)) != 0 && errno == EINTR) {
  }
}

void HostReleaseUnused(int fd) {
  // A truncate to the present size frees the blocks set aside past it.
  UnwatchReservedFile(fd);
  TruncateToSize(fd);
}

int HostClose(int fd) {
  if (fd <= 2) return -1;
  // Unwatched first, because the number may go to another file once it is closed. The close is not
  // retried on EINTR: Linux has released the descriptor by then.
  UnwatchReservedFile(fd);
  return close(fd) == 0 ? 0 : -1;
}

int HostGetFileTime(int fd, uint16_t* time, uint16_t* date) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorOf(errno);
  HostTimeToDos(st.st_mtime, time, date);
  return 0;
}

int HostSetFileTime(int fd, uint16_t time, uint16_t date) {
  struct timespec ts[2];
  ts[0].tv_sec = static_cast<time_t>(DosToHostTime(time, date));
  ts[0].tv_nsec = 0;
  // futimens takes the access time first and the write time second; both get the same value.
  ts[1] = ts[0];
  if (futimens(fd, ts) != 0) return DosErrorOf(errno);
  return 0;
}

}  // namespace karv
