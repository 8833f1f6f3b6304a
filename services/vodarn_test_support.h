#ifndef KARV_SERVICES_VODARN_TEST_SUPPORT_H_
#define KARV_SERVICES_VODARN_TEST_SUPPORT_H_

// Test support only: VODARN's operations as free calls over the process's
// platform (the test's simulated one), for the tests of the services below
// the engines; the program itself reaches files through a Vodarn.

#include "platform/platform.h"
#include "services/file_info.h"
#include "services/vodarn.h"

namespace karv {

// The free calls over the program's platform, while callers move to a Vodarn.
inline Handle VodarnOpen(const char* path, const char* mode) {
  return Vodarn(Plat()).Open(path, mode);
}
inline uint32_t VodarnRead(void* buffer, uint32_t size, uint32_t count, Handle handle) {
  return Vodarn(Plat()).Read(buffer, size, count, handle);
}
inline uint32_t VodarnWrite(const void* buffer, uint32_t size, uint32_t count, Handle handle) {
  return Vodarn(Plat()).Write(buffer, size, count, handle);
}
inline int VodarnClose(Handle handle) { return Vodarn(Plat()).Close(handle); }
inline CopyCount VodarnCopy(Handle from, Handle to, uint32_t n, void* buffer,
                            uint32_t buffer_size) {
  return Vodarn(Plat()).Copy(from, to, n, buffer, buffer_size);
}
inline int VodarnSeekBy(Handle handle, int64_t delta) {
  return Vodarn(Plat()).SeekBy(handle, delta);
}
inline uint32_t VodarnWriteAt(const void* buffer, uint32_t n, uint64_t offset, Handle handle) {
  return Vodarn(Plat()).WriteAt(buffer, n, offset, handle);
}
inline uint32_t VodarnReadAt(void* buffer, uint32_t n, uint64_t offset, Handle handle) {
  return Vodarn(Plat()).ReadAt(buffer, n, offset, handle);
}
inline Handle VodarnOpenScratch() { return Vodarn(Plat()).OpenScratch(); }
inline bool VodarnReserveScratch(Handle handle, uint64_t offset, uint64_t n) {
  return Vodarn(Plat()).ReserveScratch(handle, offset, n);
}
inline uint32_t VodarnReadAtAnyThread(void* buffer, uint32_t n, uint64_t offset, Handle handle) {
  return Vodarn(Plat()).ReadAtAnyThread(buffer, n, offset, handle);
}
inline uint32_t VodarnWriteAtAnyThread(const void* buffer, uint32_t n, uint64_t offset,
                                       Handle handle) {
  return Vodarn(Plat()).WriteAtAnyThread(buffer, n, offset, handle);
}
inline bool VodarnSameFile(const char* a, const char* b) { return Vodarn(Plat()).SameFile(a, b); }
inline Handle VodarnCreateNew(const char* path, int* error) {
  return Vodarn(Plat()).CreateNew(path, error);
}
inline int VodarnFlush(Handle handle) { return Vodarn(Plat()).Flush(handle); }
inline int VodarnFlushFile(const char* path) { return Vodarn(Plat()).FlushFile(path); }
inline int VodarnFlushFolderOf(const char* path) { return Vodarn(Plat()).FlushFolderOf(path); }
inline int VodarnHasName(Handle handle) { return Vodarn(Plat()).HasName(handle); }
inline int VodarnRename(const char* from, const char* to) {
  return Vodarn(Plat()).Rename(from, to);
}

// The free calls over the program's platform, while callers move to a Vodarn.
inline int ReadFileInfo(const char* path, FileInfo* info) {
  return Vodarn(Plat()).ReadFileInfo(path, info);
}
inline int WriteFileInfo(const char* path, const FileInfo& info) {
  return Vodarn(Plat()).WriteFileInfo(path, info);
}
inline int FileExists(const char* path) { return Vodarn(Plat()).FileExists(path); }
inline void DeleteFile(const char* path) { Vodarn(Plat()).DeleteFile(path); }

}  // namespace karv

#endif  // KARV_SERVICES_VODARN_TEST_SUPPORT_H_
