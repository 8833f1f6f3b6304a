/* Test support only, loaded with LD_PRELOAD into the built karv: with
   $KARV_NO_SHELL set, an execve of /bin/sh fails with ENOENT, as on a
   system without a shell there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int execve(const char* path, char* const argv[], char* const envp[]) {
  static int (*real_execve)(const char*, char* const[], char* const[]);
  if (real_execve == NULL) {
    real_execve = (int (*)(const char*, char* const[], char* const[]))dlsym(RTLD_NEXT, "execve");
  }
  if (getenv("KARV_NO_SHELL") != NULL && strcmp(path, "/bin/sh") == 0) {
    errno = ENOENT;
    return -1;
  }
  return real_execve(path, argv, envp);
}
