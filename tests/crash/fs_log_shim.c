/* Test support only, loaded with LD_PRELOAD into the built karv: records in
   order the file-system calls that change or flush what lies under
   $KARV_CRASH_ROOT (opens, writes, truncates, flushes, renames, unlinks,
   folders made, closes) and every write to standard output or error, into
   the log $KARV_CRASH_LOG, one tab-separated line a call. The bytes written
   go to $KARV_CRASH_LOG.data; a line gives their offset and length there.
   Only calls that succeeded are recorded. karv runs one thread. With
   $KARV_CRASH_KILL_AT=N the process kills itself (SIGKILL) right after the
   N-th call it records: an end at a chosen moment, nothing cleaned up.
   The start of an --exec command is logged with the piece it is handed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define MAX_FDS 4096

static char watched[MAX_FDS]; /* 1: a descriptor of a file or folder under the root */
static int log_fd = -1;
static int data_fd = -1;
static int busy; /* the shim's own calls are not recorded */

#define REAL(ret, name, args)    \
  static ret(*real_##name) args; \
  if (real_##name == NULL) real_##name = (ret(*) args)dlsym(RTLD_NEXT, #name)

static int (*raw_open)(const char*, int, ...);
static ssize_t (*raw_write)(int, const void*, size_t);

static int Ready(void) {
  if (log_fd >= 0) return 1;
  const char* path = getenv("KARV_CRASH_LOG");
  if (path == NULL || *path == '\0') return 0;
  if (raw_open == NULL) raw_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  if (raw_write == NULL)
    raw_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  char data[4096];
  snprintf(data, sizeof data, "%s.data", path);
  busy = 1;
  log_fd = raw_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  data_fd = raw_open(data, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  busy = 0;
  return log_fd >= 0 && data_fd >= 0;
}

/* The bytes into the data file; their offset there. */
static long long Keep(const void* bytes, size_t n) {
  const off_t at = lseek(data_fd, 0, SEEK_END);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = raw_write(data_fd, (const char*)bytes + done, n - done);
    if (w <= 0) break;
    done += (size_t)w;
  }
  return (long long)at;
}

static void Line(const char* format, ...) {
  char line[9000];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > (int)sizeof line - 2) n = (int)sizeof line - 2;
  line[n++] = '\n';
  raw_write(log_fd, line, (size_t)n);
  static long long count;
  const char* kill_at = getenv("KARV_CRASH_KILL_AT");
  if (kill_at != NULL && ++count == atoll(kill_at)) kill(getpid(), SIGKILL);
}

/* path made absolute against dirfd (AT_FDCWD: the working folder). */
static void Absolute(int dirfd, const char* path, char* out, size_t size) {
  if (path[0] == '/') {
    snprintf(out, size, "%s", path);
    return;
  }
  char base[4096] = "";
  if (dirfd == AT_FDCWD) {
    if (getcwd(base, sizeof base) == NULL) base[0] = '\0';
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    const ssize_t n = readlink(link, base, sizeof base - 1);
    base[n > 0 ? n : 0] = '\0';
  }
  snprintf(out, size, "%s/%s", base, path);
}

static int UnderRoot(const char* abs) {
  const char* root = getenv("KARV_CRASH_ROOT");
  if (root == NULL || *root == '\0') return 0;
  const size_t n = strlen(root);
  return strncmp(abs, root, n) == 0 && (abs[n] == '/' || abs[n] == '\0');
}

static int Watched(int fd) { return fd >= 0 && fd < MAX_FDS && watched[fd]; }

static int Opened(int dirfd, const char* path, int flags, mode_t mode) {
  REAL(int, openat, (int, const char*, int, ...));
  if (busy || !Ready()) return real_openat(dirfd, path, flags, mode);
  char abs[4096];
  Absolute(dirfd, path, abs, sizeof abs);
  struct stat st;
  const int existed = lstat(abs, &st) == 0;
  const int fd = real_openat(dirfd, path, flags, mode);
  /* A file without a name (the recovery work file) is no crash state's. */
  if (fd < 0 || fd >= MAX_FDS || !UnderRoot(abs) || (flags & O_TMPFILE) == O_TMPFILE) return fd;
  const int saved = errno;
  watched[fd] = 1;
  const int folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  Line("open\t%d\t%s\t%d\t%d\t%s", fd, folder ? "dir" : "file", !existed,
       (flags & O_TRUNC) != 0 && !folder, abs);
  errno = saved;
  return fd;
}

static mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Opened(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Opened(AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Opened(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Opened(dirfd, path, flags, mode);
}
int __open_2(const char* path, int flags) { return Opened(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return Opened(AT_FDCWD, path, flags, 0); }

static void Wrote(int fd, const void* bytes, ssize_t n, off_t at) {
  if (n <= 0 || busy || !Ready()) return;
  const int saved = errno;
  if (fd == 1 || fd == 2) {
    Line("say\t%d\t%lld\t%zd", fd, Keep(bytes, (size_t)n), n);
  } else if (Watched(fd)) {
    Line("write\t%d\t%lld\t%lld\t%zd", fd, (long long)at, Keep(bytes, (size_t)n), n);
  }
  errno = saved;
}

ssize_t write(int fd, const void* bytes, size_t n) {
  REAL(ssize_t, write, (int, const void*, size_t));
  const off_t at = Watched(fd) ? lseek(fd, 0, SEEK_CUR) : 0;
  const ssize_t r = real_write(fd, bytes, n);
  Wrote(fd, bytes, r, at);
  return r;
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t at) {
  REAL(ssize_t, pwrite, (int, const void*, size_t, off_t));
  const ssize_t r = real_pwrite(fd, bytes, n, at);
  Wrote(fd, bytes, r, at);
  return r;
}
ssize_t pwrite64(int fd, const void* bytes, size_t n, off_t at) { return pwrite(fd, bytes, n, at); }

/* A kernel copy writes bytes the shim never sees: they are read back. */
ssize_t copy_file_range(int in, loff_t* in_at, int out, loff_t* out_at, size_t n, unsigned flags) {
  REAL(ssize_t, copy_file_range, (int, loff_t*, int, loff_t*, size_t, unsigned));
  const off_t at = out_at != NULL ? *out_at : (Watched(out) ? lseek(out, 0, SEEK_CUR) : 0);
  const ssize_t r = real_copy_file_range(in, in_at, out, out_at, n, flags);
  if (r > 0 && Watched(out) && !busy && Ready()) {
    const int saved = errno;
    char* copy = malloc((size_t)r);
    if (copy != NULL && pread(out, copy, (size_t)r, at) == r) {
      Wrote(out, copy, r, at);
    } else {
      Line("lost\t%d", out); /* the replay refuses a log it cannot follow */
    }
    free(copy);
    errno = saved;
  }
  return r;
}

int ftruncate(int fd, off_t length) {
  REAL(int, ftruncate, (int, off_t));
  const int r = real_ftruncate(fd, length);
  if (r == 0 && Watched(fd) && !busy && Ready()) Line("truncate\t%d\t%lld", fd, (long long)length);
  return r;
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int fsync(int fd) {
  REAL(int, fsync, (int));
  const int r = real_fsync(fd);
  if (r == 0 && Watched(fd) && !busy && Ready()) Line("sync\t%d", fd);
  return r;
}

int fdatasync(int fd) {
  REAL(int, fdatasync, (int));
  const int r = real_fdatasync(fd);
  if (r == 0 && Watched(fd) && !busy && Ready()) Line("sync\t%d", fd);
  return r;
}

int close(int fd) {
  REAL(int, close, (int));
  const int was = Watched(fd);
  if (was) watched[fd] = 0;
  const int r = real_close(fd);
  if (was && !busy && Ready()) {
    const int saved = errno;
    Line("close\t%d", fd);
    errno = saved;
  }
  return r;
}

static void Renamed(int from_dir, const char* from, int to_dir, const char* to) {
  if (busy || !Ready()) return;
  char a[4096], b[4096];
  Absolute(from_dir, from, a, sizeof a);
  Absolute(to_dir, to, b, sizeof b);
  if (UnderRoot(a) || UnderRoot(b)) Line("rename\t%s\t%s", a, b);
}

int rename(const char* from, const char* to) {
  REAL(int, rename, (const char*, const char*));
  const int r = real_rename(from, to);
  if (r == 0) Renamed(AT_FDCWD, from, AT_FDCWD, to);
  return r;
}
int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  REAL(int, renameat, (int, const char*, int, const char*));
  const int r = real_renameat(from_dir, from, to_dir, to);
  if (r == 0) Renamed(from_dir, from, to_dir, to);
  return r;
}
int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  REAL(int, renameat2, (int, const char*, int, const char*, unsigned));
  const int r = real_renameat2(from_dir, from, to_dir, to, flags);
  if (r == 0) Renamed(from_dir, from, to_dir, to);
  return r;
}

static void Named(int dirfd, const char* path, const char* what) {
  if (busy || !Ready()) return;
  char abs[4096];
  Absolute(dirfd, path, abs, sizeof abs);
  if (UnderRoot(abs)) Line("%s\t%s", what, abs);
}

int unlink(const char* path) {
  REAL(int, unlink, (const char*));
  const int r = real_unlink(path);
  if (r == 0) Named(AT_FDCWD, path, "unlink");
  return r;
}
int unlinkat(int dirfd, const char* path, int flags) {
  REAL(int, unlinkat, (int, const char*, int));
  const int r = real_unlinkat(dirfd, path, flags);
  if (r == 0) Named(dirfd, path, (flags & AT_REMOVEDIR) ? "rmdir" : "unlink");
  return r;
}
int rmdir(const char* path) {
  REAL(int, rmdir, (const char*));
  const int r = real_rmdir(path);
  if (r == 0) Named(AT_FDCWD, path, "rmdir");
  return r;
}
int mkdir(const char* path, mode_t mode) {
  REAL(int, mkdir, (const char*, mode_t));
  const int r = real_mkdir(path, mode);
  if (r == 0) Named(AT_FDCWD, path, "mkdir");
  return r;
}

/* The command of --exec starts: the piece it is handed (KARV_PIECE of its
   environment), logged in the child before its exec, while karv waits. The
   command runs without the log, so its own calls are not karv's. */
int execve(const char* path, char* const argv[], char* const envp[]) {
  REAL(int, execve, (const char*, char* const[], char* const[]));
  if (busy || !Ready()) return real_execve(path, argv, envp);
  const char* piece = "";
  size_t count = 0;
  while (envp[count] != NULL) {
    if (strncmp(envp[count], "KARV_PIECE=", 11) == 0) piece = envp[count] + 11;
    ++count;
  }
  Line("exec\t%s", piece);
  char** quiet = malloc((count + 1) * sizeof *quiet);
  if (quiet == NULL) return real_execve(path, argv, envp);
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (strncmp(envp[i], "KARV_CRASH_LOG=", 15) != 0) quiet[kept++] = envp[i];
  }
  quiet[kept] = NULL;
  const int r = real_execve(path, argv, quiet);
  const int saved = errno;
  free(quiet);
  errno = saved;
  return r;
}
