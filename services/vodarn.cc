#include "services/vodarn.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"

namespace karv {
namespace {

// Descriptors 0-2 are the console's; no file opened here ever gets one.
bool IsFileHandle(Handle handle) { return handle > 2; }

void SayUnsupported(const char* mode_name) {
  char line[64];
  std::snprintf(line, sizeof line, "'%s'\x82\xCD\x96\xA2\x83\x54\x83\x7C\x81\x5B\x83\x67\n",
                mode_name);
  ConsoleText(line);
}

}  // namespace

Handle VodarnOpen(const char* path, const char* mode) {
  enum { kNone, kRead, kCreate } request = kNone;
  if (std::strchr(mode, 'r') != nullptr) request = kRead;
  if (std::strchr(mode, 'w') != nullptr) request = kCreate;
  if (std::strchr(mode, 'a') != nullptr) {
    SayUnsupported("\x83\x41\x83\x79\x83\x93\x83\x68");
    return 0;
  }
  if (std::strchr(mode, '+') != nullptr) {
    SayUnsupported("\x8D\x58\x90\x56\x83\x82\x81\x5B\x83\x68");
    return 0;
  }
  int fd = 0;
  if (request == kRead) fd = Plat().OpenRead(path);
  if (request == kCreate) fd = Plat().CreateTruncate(path);
  if (fd <= 0) return 0;
  if (fd > 0xFFFF) {
    // Would not survive the trip through a 16-bit handle.
    Plat().CloseHandle(fd);
    return 0;
  }
  return static_cast<Handle>(fd);
}

uint32_t VodarnRead(void* buffer, uint32_t size, uint32_t count, Handle handle) {
  uint32_t n = size * count;
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = Plat().ReadHandle(handle, buffer, n);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

uint32_t VodarnWrite(const void* buffer, uint32_t size, uint32_t count, Handle handle) {
  uint32_t n = size * count;
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = Plat().WriteHandle(handle, buffer, n);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

int VodarnClose(Handle handle) {
  if (!IsFileHandle(handle)) return -1;
  return Plat().CloseHandle(handle) == 0 ? 0 : -1;
}

CopyCount VodarnCopy(Handle from, Handle to, uint32_t n, void* buffer, uint32_t buffer_size) {
  CopyCount count{0, 0};
  if (!IsFileHandle(from) || !IsFileHandle(to)) return count;
  // One call in the kernel, as one read would be: short at the end.
  int64_t r = Plat().CopyHandles(from, to, n);
  if (r >= 0) {
    count.read = count.written = static_cast<uint32_t>(r);
    return count;
  }
  // Refused, or a read or write failed: the reads and writes below tell
  // which, and move whatever can still be moved.
  while (count.read < n) {
    uint32_t want = n - count.read;
    if (want > buffer_size) want = buffer_size;
    uint32_t got = VodarnRead(buffer, 1, want, from);
    if (got == 0) break;
    uint32_t put = VodarnWrite(buffer, 1, got, to);
    count.read += got;
    count.written += put;
    if (put < got) break;
  }
  return count;
}

int VodarnSeekBy(Handle handle, int64_t delta) {
  if (!IsFileHandle(handle)) return -1;
  return Plat().SeekBy(handle, delta) < 0 ? -1 : 0;
}

uint32_t VodarnWriteAt(const void* buffer, uint32_t n, uint64_t offset, Handle handle) {
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = Plat().WriteAt(handle, buffer, n, offset);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

uint32_t VodarnReadAt(void* buffer, uint32_t n, uint64_t offset, Handle handle) {
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = Plat().ReadAt(handle, buffer, n, offset);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

Handle VodarnOpenScratch() {
  int fd = Plat().OpenScratch();
  // Handles are 16-bit: a descriptor beyond them is no handle.
  if (fd <= 0 || fd > 0xFFFF) {
    if (fd > 0) Plat().CloseHandle(fd);
    return 0;
  }
  return static_cast<Handle>(fd);
}

bool VodarnReserveScratch(Handle handle, uint64_t offset, uint64_t n) {
  if (!IsFileHandle(handle)) return false;
  return Plat().ReserveScratch(handle, offset, n) == 0;
}

uint32_t VodarnReadAtAnyThread(void* buffer, uint32_t n, uint64_t offset, Handle handle) {
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = Plat().ReadAtAnyThread(handle, buffer, n, offset);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

uint32_t VodarnWriteAtAnyThread(const void* buffer, uint32_t n, uint64_t offset, Handle handle) {
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = Plat().WriteAtAnyThread(handle, buffer, n, offset);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

bool VodarnSameFile(const char* a, const char* b) { return Plat().SameFile(a, b); }

Handle VodarnCreateNew(const char* path, int* error) {
  int fd = 0;
  *error = Plat().CreateExclusive(path, &fd);
  if (*error != 0) return 0;
  if (fd <= 2 || fd > 0xFFFF) {
    if (fd > 2) Plat().CloseHandle(fd);
    Plat().Delete(path);
    *error = dos_error::kTooManyOpenFiles;  // for a 16-bit handle
    return 0;
  }
  return static_cast<Handle>(fd);
}

int VodarnFlush(Handle handle) {
  if (!IsFileHandle(handle)) return -1;
  return Plat().SyncHandle(handle) == 0 ? 0 : -1;
}

int VodarnFlushFile(const char* path) { return Plat().SyncFileOf(path) == 0 ? 0 : -1; }

int VodarnFlushFolderOf(const char* path) { return Plat().SyncFolderOf(path) == 0 ? 0 : -1; }

int VodarnHasName(Handle handle) {
  if (!IsFileHandle(handle)) return -1;
  return Plat().HandleHasName(handle);
}

int VodarnRename(const char* from, const char* to) { return Plat().Rename(from, to); }

}  // namespace karv
