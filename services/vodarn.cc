/*
 * Turns the platform's descriptors and signed results into the 16-bit handles and plain counts
 * that callers work with. A descriptor too large for a handle is closed again and reported as no
 * file, and calls on handles 0 to 2 are turned away before the platform is asked. Failed transfers
 * come back as 0 bytes. Copy is built on the others: when the platform's own copy fails, it goes
 * on with Read and Write.
 */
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

// Joins the quoted mode name and the fixed ending into one line first, so that the console gets
// the text in a single call.
void SayUnsupported(const char* mode_name) {
  char line[64];
  std::snprintf(line, sizeof line, "'%s'\x82\xCD\x96\xA2\x83\x54\x83\x7C\x81\x5B\x83\x67\n",
                mode_name);
  ConsoleText(line);
}

}  // namespace

Handle Vodarn::Open(const char* path, const char* mode) const {
  enum { kNone, kRead, kCreate } request = kNone;
  if (std::strchr(mode, 'r') != nullptr) request = kRead;
  // Tested after 'r' and overwrites its result, so "rw" ends as a create and empties an existing
  // file.
  if (std::strchr(mode, 'w') != nullptr) request = kCreate;
  // Both refusals come before the platform is called, so "wa" leaves an existing file uncut. 'a'
  // is looked for first, so "a+" prints the append line only.
  if (std::strchr(mode, 'a') != nullptr) {
    SayUnsupported("\x83\x41\x83\x79\x83\x93\x83\x68");
    return 0;
  }
  if (std::strchr(mode, '+') != nullptr) {
    SayUnsupported("\x8D\x58\x90\x56\x83\x82\x81\x5B\x83\x68");
    return 0;
  }
  // Stays 0 when the mode asked for neither, as with "b", and then leaves by the same test as a
  // failed open.
  int fd = 0;
  if (request == kRead) fd = platform_->OpenRead(path);
  if (request == kCreate) fd = platform_->CreateTruncate(path);
  if (fd <= 0) return 0;
  if (fd > 0xFFFF) {
    // Would not survive the trip through a 16-bit handle.
    platform_->CloseHandle(fd);
    return 0;
  }
  return static_cast<Handle>(fd);
}

uint32_t Vodarn::Read(void* buffer, uint32_t size, uint32_t count, Handle handle) const {
  // A count of bytes, not of records: size 4 and count 4 ask for 16, and a full read returns 16.
  uint32_t n = size * count;
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = platform_->ReadHandle(handle, buffer, n);
  // A failure becomes 0 here, so a caller can't tell it from the end of the file by this result.
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

uint32_t Vodarn::Write(const void* buffer, uint32_t size, uint32_t count, Handle handle) const {
  uint32_t n = size * count;
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = platform_->WriteHandle(handle, buffer, n);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

int Vodarn::Close(Handle handle) const {
  if (!IsFileHandle(handle)) return -1;
  return platform_->CloseHandle(handle) == 0 ? 0 : -1;
}

// Tries the platform's copy once for all n bytes, and only on a negative result loops over the
// caller's buffer. Both handles are checked first, so a bad one moves nothing and gives 0 and 0.
CopyCount Vodarn::Copy(Handle from, Handle to, uint32_t n, void* buffer,
                       uint32_t buffer_size) const {
  CopyCount count{0, 0};
  if (!IsFileHandle(from) || !IsFileHandle(to)) return count;
  // One call in the kernel, as one read would be: short at the end.
  int64_t r = platform_->CopyHandles(from, to, n);
  if (r >= 0) {
    // One result serves for both counts, since bytes copied this way were read and written alike.
    // A result of 0 is the end of the input, not a reason to fall back.
    count.read = count.written = static_cast<uint32_t>(r);
    return count;
  }
  // Refused, or a read or write failed: the reads and writes below tell
  // which, and move whatever can still be moved.
  while (count.read < n) {
    uint32_t want = n - count.read;
    // The last round may ask for less than a buffer: n = 2500 with 1024 bytes of buffer asks for
    // 1024, 1024 and 452.
    if (want > buffer_size) want = buffer_size;
    uint32_t got = Read(buffer, 1, want, from);
    if (got == 0) break;
    uint32_t put = Write(buffer, 1, got, to);
    // Both counts are added before the short write ends the loop, so the gap between them shows
    // it: 1024 read and 512 written means the output took half of the last buffer. The input's
    // position is then already past the bytes that were not written.
    count.read += got;
    count.written += put;
    if (put < got) break;
  }
  return count;
}

int Vodarn::SeekBy(Handle handle, int64_t delta) const {
  if (!IsFileHandle(handle)) return -1;
  // Only the sign of the platform's answer counts; any result that is not negative becomes 0.
  return platform_->SeekBy(handle, delta) < 0 ? -1 : 0;
}

uint32_t Vodarn::WriteAt(const void* buffer, uint32_t n, uint64_t offset, Handle handle) const {
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = platform_->WriteAt(handle, buffer, n, offset);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

uint32_t Vodarn::ReadAt(void* buffer, uint32_t n, uint64_t offset, Handle handle) const {
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = platform_->ReadAt(handle, buffer, n, offset);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

Handle Vodarn::OpenScratch() const {
  int fd = platform_->OpenScratch();
  // Handles are 16-bit: a descriptor beyond them is no handle.
  if (fd <= 0 || fd > 0xFFFF) {
    // The file has no name to delete, so closing the descriptor is what gets rid of it.
    if (fd > 0) platform_->CloseHandle(fd);
    return 0;
  }
  return static_cast<Handle>(fd);
}

bool Vodarn::ReserveScratch(Handle handle, uint64_t offset, uint64_t n) const {
  if (!IsFileHandle(handle)) return false;
  return platform_->ReserveScratch(handle, offset, n) == 0;
}

uint32_t Vodarn::ReadAtAnyThread(void* buffer, uint32_t n, uint64_t offset, Handle handle) const {
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = platform_->ReadAtAnyThread(handle, buffer, n, offset);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

uint32_t Vodarn::WriteAtAnyThread(const void* buffer, uint32_t n, uint64_t offset,
                                  Handle handle) const {
  if (!IsFileHandle(handle) || n == 0) return 0;
  int64_t r = platform_->WriteAtAnyThread(handle, buffer, n, offset);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

int Vodarn::DropCacheAnyThread(Handle handle) const {
  if (!IsFileHandle(handle)) return -1;
  return platform_->DropCachedPagesAnyThread(handle) == 0 ? 0 : -1;
}

uint32_t Vodarn::ReadAnyThread(void* buffer, uint32_t n, Handle handle) const {
  if (!IsFileHandle(handle) || n == 0) return 0;
  const int64_t r = platform_->ReadAnyThread(handle, buffer, n);
  return r < 0 ? 0 : static_cast<uint32_t>(r);
}

bool Vodarn::SameFile(const char* a, const char* b) const { return platform_->SameFile(a, b); }

namespace {

// The descriptor a create gave, as a 16-bit handle; one beyond it is given
// back and its file removed.
Handle AsNewHandle(Platform* platform, const char* path, int created, int fd, int* error) {
  *error = created;
  // A refused create made no file. Returning before the Delete below matters, since the path may
  // name somebody else's existing file.
  if (*error != 0) return 0;
  if (fd <= 2 || fd > 0xFFFF) {
    // Descriptors 0 to 2 belong to the console and stay open, but the file just created is removed
    // in either case, which frees the name again.
    if (fd > 2) platform->CloseHandle(fd);
    platform->Delete(path);
    *error = dos_error::kTooManyOpenFiles;  // for a 16-bit handle
    return 0;
  }
  return static_cast<Handle>(fd);
}

}  // namespace

Handle Vodarn::CreateNew(const char* path, int* error) const {
  int fd = 0;
  const int created = platform_->CreateExclusive(path, &fd);
  return AsNewHandle(platform_, path, created, fd, error);
}

Handle Vodarn::CreateNewWithMode(const char* path, uint32_t mode, int* error) const {
  int fd = 0;
  const int created = platform_->CreateWithMode(path, mode, &fd);
  return AsNewHandle(platform_, path, created, fd, error);
}

Handle Vodarn::OpenInPlace(const char* path, int* error) const {
  int fd = 0;
  *error = platform_->OpenInPlace(path, &fd);
  if (*error != 0) return 0;
  if (fd <= 2 || fd > 0xFFFF) {
    // Would not survive the trip through a 16-bit handle; the file stays.
    if (fd > 2) platform_->CloseHandle(fd);
    *error = dos_error::kTooManyOpenFiles;
    return 0;
  }
  return static_cast<Handle>(fd);
}

int Vodarn::CutToLength(Handle handle, uint64_t length) const {
  if (!IsFileHandle(handle)) return -1;
  return platform_->CutToLength(handle, length) == 0 ? 0 : -1;
}

int Vodarn::Flush(Handle handle) const {
  if (!IsFileHandle(handle)) return -1;
  return platform_->SyncHandle(handle) == 0 ? 0 : -1;
}

int Vodarn::DropCache(Handle handle) const {
  if (!IsFileHandle(handle)) return -1;
  return platform_->DropCachedPages(handle) == 0 ? 0 : -1;
}

int Vodarn::FlushFile(const char* path) const { return platform_->SyncFileOf(path) == 0 ? 0 : -1; }

int Vodarn::FlushFolderOf(const char* path) const {
  return platform_->SyncFolderOf(path) == 0 ? 0 : -1;
}

int Vodarn::HasName(Handle handle) const {
  if (!IsFileHandle(handle)) return -1;
  // Passed on unchanged because it has three answers; the -1 above for a bad handle joins the
  // platform's "cannot be told".
  return platform_->HandleHasName(handle);
}

// The system's error goes to the caller as it is, not folded into -1 as in the flush calls.
int Vodarn::Rename(const char* from, const char* to) const { return platform_->Rename(from, to); }

}  // namespace karv
