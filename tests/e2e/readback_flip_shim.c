/* Test support only, loaded with LD_PRELOAD into the built karv: a medium
   that takes the bytes wrong. After a file's cached pages are dropped
   (posix_fadvise POSIX_FADV_DONTNEED, karv's read-back), the first read()
   of that descriptor that gives bytes has its first byte flipped, for the
   files read back from the $KARV_FLIP_AFTER-th on (0 unset: the first),
   $KARV_FLIP_TIMES of them (unset: 1). The file itself is never changed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static int g_armed_fd = -1;
static int g_seen = 0;
static int g_flipped = 0;

static int EnvNumber(const char* name, int unset) {
  const char* v = getenv(name);
  return v != NULL && *v != '\0' ? atoi(v) : unset;
}

int posix_fadvise(int fd, off_t offset, off_t len, int advice) {
  static int (*real)(int, off_t, off_t, int);
  if (real == NULL) real = (int (*)(int, off_t, off_t, int))dlsym(RTLD_NEXT, "posix_fadvise");
  const int rc = real(fd, offset, len, advice);
  if (advice == POSIX_FADV_DONTNEED) {
    const int seen = g_seen++;
    if (seen >= EnvNumber("KARV_FLIP_AFTER", 0) && g_flipped < EnvNumber("KARV_FLIP_TIMES", 1)) {
      g_armed_fd = fd;
    }
  }
  return rc;
}

ssize_t read(int fd, void* buffer, size_t n) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  const ssize_t got = real(fd, buffer, n);
  if (fd == g_armed_fd && got > 0) {
    ((unsigned char*)buffer)[0] ^= 0x01;
    g_armed_fd = -1;
    ++g_flipped;
  }
  return got;
}

int close(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (fd == g_armed_fd) g_armed_fd = -1;
  return real(fd);
}
