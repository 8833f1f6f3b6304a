/*
 * Holds file names in fixed static buffers, so an early end can report or dispose of the files
 * without allocating. Setters fill a buffer and raise its flag; PartialFileLine and
 * RemoveDoomedFile read a buffer only while its flag is set. A keep name turns the removal into a
 * rename.
 */
#include "platform/exit_files.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>

namespace karv {
namespace {

constexpr size_t kPathMax = 4096;
// Each name is valid only while its flag is set: a signal arriving while a
// name is copied sees none.
volatile sig_atomic_t g_partial_set = 0;
char g_partial[kPathMax + 1];
volatile sig_atomic_t g_doomed_set = 0;
char g_doomed[kPathMax + 1];
volatile sig_atomic_t g_keep_set = 0;  // read only while g_doomed_set
char g_keep[kPathMax + 1];
// Static text: the pointer alone is kept.
const char* volatile g_advice = nullptr;

void Keep(const char* path, char* store, volatile sig_atomic_t* flag) {
  *flag = 0;
  if (path == nullptr) return;
  size_t n = std::strlen(path);
  if (n > kPathMax) return;
  std::memcpy(store, path, n + 1);
  *flag = 1;
}

// Leaves one byte for the caller's terminator: with size 8, at most 7 characters are stored and
// the rest is cut.
size_t Append(char* out, size_t at, size_t size, const char* s) {
  while (*s != '\0' && at + 1 < size) out[at++] = *s++;
  return at;
}

}  // namespace

void SetPartialFileName(const char* shown) { Keep(shown, g_partial, &g_partial_set); }

void SetDoomedFileName(const char* host_path) {
  // Cleared before the keep flag: in the other order, a signal between the two would unlink a file
  // meant to be renamed.
  g_doomed_set = 0;
  g_keep_set = 0;
  Keep(host_path, g_doomed, &g_doomed_set);
}

void SetKeptFileNames(const char* host_path, const char* keep_host) {
  g_doomed_set = 0;
  Keep(keep_host, g_keep, &g_keep_set);
  // With a null or overlong keep name nothing is doomed, so the file stays where it is instead of
  // being unlinked.
  if (g_keep_set) Keep(host_path, g_doomed, &g_doomed_set);
}

void SetEarlyEndAdviceLine(const char* line) { g_advice = line; }

size_t PartialFileLine(char* out, size_t size) {
  if (size == 0) return 0;
  size_t n = 0;
  if (g_partial_set) {
    n = Append(out, n, size, "Incomplete file kept: '");
    n = Append(out, n, size, g_partial);
    n = Append(out, n, size, "'\n");
  }
  const char* advice = g_advice;
  if (advice != nullptr) {
    n = Append(out, n, size, advice);
    n = Append(out, n, size, "\n");
  }
  out[n] = '\0';
  return n;
}

void RemoveDoomedFile() {
  if (!g_doomed_set) return;
  g_doomed_set = 0;
  if (g_keep_set) {
    g_keep_set = 0;
    rename(g_doomed, g_keep);
    return;
  }
  unlink(g_doomed);
}

}  // namespace karv
