/* Test support only, loaded with LD_PRELOAD into the built karv: a close()
   of a descriptor whose file's path contains $KARV_FAIL_CLOSE closes it and
   then reports EIO, as a delayed write error surfacing at close does on
   NFS or FUSE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int close(int fd) {
  static int (*real_close)(int);
  if (real_close == NULL) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
  const char* want = getenv("KARV_FAIL_CLOSE");
  char link[64], name[4096];
  ssize_t n = -1;
  if (want != NULL && *want != '\0') {
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    n = readlink(link, name, sizeof name - 1);
  }
  int rc = real_close(fd);
  if (n > 0) {
    name[n] = '\0';
    if (strstr(name, want) != NULL) {
      errno = EIO;
      return -1;
    }
  }
  return rc;
}
