/* Test support only, loaded with LD_PRELOAD into the built karv: once
   $KARV_FAIL_STDIN_AFTER bytes were read from standard input (through any
   descriptor of the same pipe or file), every further read of it reports
   EIO, as a failing device or a broken network stream does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

/* Standard input as the process started with it: karv reads it through a
   descriptor of its own and puts the terminal at 0 for the keys. */
static struct stat given;
static int have_given;

__attribute__((constructor)) static void take_stdin(void) { have_given = fstat(0, &given) == 0; }

static int same_as_stdin(int fd) {
  struct stat a;
  return have_given && fstat(fd, &a) == 0 && a.st_dev == given.st_dev && a.st_ino == given.st_ino;
}

ssize_t read(int fd, void* buffer, size_t n) {
  static ssize_t (*real_read)(int, void*, size_t);
  static long long taken;
  if (real_read == NULL) real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  const char* after = getenv("KARV_FAIL_STDIN_AFTER");
  if (after == NULL || *after == '\0' || !same_as_stdin(fd)) return real_read(fd, buffer, n);
  const long long budget = atoll(after);
  if (taken >= budget) {
    errno = EIO;
    return -1;
  }
  if ((long long)n > budget - taken) n = (size_t)(budget - taken);
  const ssize_t got = real_read(fd, buffer, n);
  if (got > 0) taken += got;
  return got;
}
