/* Test support only, loaded with LD_PRELOAD into the built karv: the
   $KARV_CUT_AT-th write() of 64 KiB or more first truncates the file
   $KARV_CUT_FILE to $KARV_CUT_TO bytes, as another program cutting the file
   karv reads short while it copies the bytes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

ssize_t write(int fd, const void* buffer, size_t n) {
  static ssize_t (*real_write)(int, const void*, size_t);
  static long writes;
  if (real_write == NULL) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const char* file = getenv("KARV_CUT_FILE");
  const char* at = getenv("KARV_CUT_AT");
  const char* to = getenv("KARV_CUT_TO");
  if (file != NULL && at != NULL && to != NULL && n >= 65536 && ++writes == atol(at)) {
    if (truncate(file, atol(to)) != 0) abort();
  }
  return real_write(fd, buffer, n);
}
