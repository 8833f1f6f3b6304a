#include "platform/host_durable.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_codes.h"
#include "platform/host_errors.h"
#include "platform/host_paths.h"

namespace karv {

int HostSync(int fd) {
  for (;;) {
    if (fdatasync(fd) == 0) return 0;
    if (errno == EINTR) continue;
    // A device or a pipe has nothing to write back.
    return errno == EINVAL ? 0 : -1;
  }
}

int HostDropCachedPages(int fd) {
  if (HostSync(fd) != 0) return -1;
  // Only clean pages are dropped, hence the sync first; a file system that
  // ignores the advice is read from its cache, which is all it offers.
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return 0;
}

int HostHasName(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_nlink == 0 ? 0 : 1;
}

int HostCreateExclusive(const std::string& host_path, unsigned mode, int* fd) {
  const int made =
      open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
           static_cast<mode_t>(mode));
  if (made < 0) return DosErrorOf(errno);
  *fd = made;
  return 0;
}

int HostGetFileStamp(const std::string& host_path, uint32_t* mode, int64_t* sec, uint32_t* nsec) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return DosErrorOf(errno);
  *mode = static_cast<uint32_t>(st.st_mode & 07777);
  *sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  *nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  return 0;
}

int HostSetFileStamp(const std::string& host_path, uint32_t mode, int64_t sec, uint32_t nsec) {
  const int fd = open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return DosErrorOf(errno);
  struct stat st;
  int rc = 0;
  if (fstat(fd, &st) != 0) {
    rc = DosErrorOf(errno);
  } else if (!S_ISREG(st.st_mode)) {
    rc = dos_error::kAccessDenied;
  } else {
    struct timespec ts[2];
    ts[0].tv_sec = static_cast<time_t>(sec);
    ts[0].tv_nsec = static_cast<long>(nsec);
    ts[1] = ts[0];
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0 || futimens(fd, ts) != 0) rc = DosErrorOf(errno);
  }
  close(fd);
  return rc;
}

bool HostNameTaken(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.c_str(), &st) == 0;
}

int HostRename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return DosErrorOf(errno);
  return 0;
}

namespace {

// Opens host_path with flags and flushes it to its medium; EINVAL (nothing
// to write back, or nothing the file system can flush by itself) is no
// failure.
int OpenAndSync(const std::string& host_path, int flags) {
  // Without blocking: a FIFO put at the name must not stop the run here.
  int fd = open(host_path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc;
  while ((rc = fsync(fd)) != 0 && errno == EINTR) {
  }
  if (rc != 0 && errno == EINVAL) rc = 0;
  close(fd);
  return rc == 0 ? 0 : -1;
}

}  // namespace

// A device or a pipe has nothing to write back.
int HostSyncFile(const std::string& host_path) { return OpenAndSync(host_path, O_RDONLY); }

// Some file systems cannot flush a folder by itself: its entries then go
// with the file's own flush.
int HostSyncFolderOf(const std::string& host_path) {
  return OpenAndSync(HostParent(host_path), O_RDONLY | O_DIRECTORY);
}

bool HostIsFolder(const std::string& host_path) {
  struct stat st;
  return !host_path.empty() && stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int HostMountPointState(const std::string& host_path) {
  struct stat here, parent;
  if (!HostIsFolder(host_path) || stat(host_path.c_str(), &here) != 0) return -1;
  if (stat(JoinHostPath(host_path, "..").c_str(), &parent) != 0) return -1;
  if (here.st_dev != parent.st_dev) return 1;
  // The root is its own parent.
  return here.st_ino == parent.st_ino ? 1 : 0;
}

}  // namespace karv
