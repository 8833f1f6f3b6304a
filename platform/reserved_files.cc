/*
 * Keeps a small fixed table of descriptors that a signal handler can walk without locks or
 * allocation, cutting each file's storage back to its current size.
 */
#include "platform/reserved_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace karv {
namespace {

constexpr int kWatchedMax = 4;
// -1 marks a free slot; TruncateToSize returns at once for it, so the release loop needs no check
// of its own.
volatile sig_atomic_t g_watched[kWatchedMax] = {-1, -1, -1, -1};

}  // namespace

void TruncateToSize(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  while (ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
  }
}

// Gives back the blocks set aside past each watched file's end.
void ReleaseWatchedFiles() {
  for (int i = 0; i < kWatchedMax; ++i) TruncateToSize(g_watched[i]);
}

void WatchReservedFile(int fd) {
  for (int i = 0; i < kWatchedMax; ++i) {
    if (g_watched[i] == fd) return;
  }
  for (int i = 0; i < kWatchedMax; ++i) {
    if (g_watched[i] < 0) {
      g_watched[i] = fd;
      return;
    }
  }
}

void UnwatchReservedFile(int fd) {
  for (int i = 0; i < kWatchedMax; ++i) {
    if (g_watched[i] == fd) g_watched[i] = -1;
  }
}

}  // namespace karv
