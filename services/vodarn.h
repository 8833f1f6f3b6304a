#ifndef KARV_SERVICES_VODARN_H_
#define KARV_SERVICES_VODARN_H_

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "services/file_info.h"

namespace karv {

/// Fast file access: bare handles, one system call per chunk, straight
/// between the file and the caller's buffer. Handle 0 means no file.
/// The module keeps no state between calls and is not re-entrant.
using Handle = uint16_t;

/// What one Vodarn::Copy took from its input and put into its output.
struct CopyCount {
  uint32_t read;
  uint32_t written;
};

/// The one door to files: every open, read, write and name operation goes
/// through the platform this object is built over (the job's, or a test's
/// simulated one). It holds nothing else and copies freely.
class Vodarn {
 public:
  explicit Vodarn(Platform& platform) : platform_(&platform) {}

  /// Mode "r...": open read-only; "w...": create or truncate ("w" wins over
  /// "r"). A mode with "a" or "+" prints its unsupported-mode line and gives
  /// 0 before anything is opened. A mode with neither "r" nor "w" opens
  /// nothing and gives 0.
  Handle Open(const char* path, const char* mode) const;
  /// Bytes read (size x count at most, formed in 32 bits); 0 at end of file
  /// or on failure.
  uint32_t Read(void* buffer, uint32_t size, uint32_t count, Handle handle) const;
  /// Bytes written; 0 on failure, short when the disk is full.
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count, Handle handle) const;
  /// 0 on success, -1 on failure.
  int Close(Handle handle) const;

  /// Moves up to n bytes from the current position of `from` to that of `to`:
  /// one call inside the kernel where the system allows it (short only at the
  /// end of `from` or when the disk fills), otherwise reads and writes through
  /// the caller's buffer (buffer_size bytes).
  /// A kernel copy that fails goes on by reads and writes, so that a failed
  /// read and a failed write stay apart: written is less than read only on a
  /// short or failed write; read is 0 at the end or on a failed read.
  CopyCount Copy(Handle from, Handle to, uint32_t n, void* buffer, uint32_t buffer_size) const;

  /// Moves the position by delta bytes (negative: back); 0, or -1 on failure.
  int SeekBy(Handle handle, int64_t delta) const;
  /// Writes n bytes at offset without moving the position (a block written
  /// again in place); bytes written, 0 on failure.
  uint32_t WriteAt(const void* buffer, uint32_t n, uint64_t offset, Handle handle) const;
  /// Reads up to n bytes at offset without moving the position (read back
  /// from a file written at offsets); bytes read, 0 past the end or on failure.
  uint32_t ReadAt(void* buffer, uint32_t n, uint64_t offset, Handle handle) const;
  /// A nameless file for reading and writing (ReadAt, WriteAt) in
  /// the host's temporary folder, gone when closed or at any process end;
  /// 0 when none can be had.
  Handle OpenScratch() const;
  /// Gives bytes offset to offset + n of a scratch file their blocks (the
  /// file grows to cover them), so that writes there never find a full
  /// folder; false when the blocks cannot be had.
  bool ReserveScratch(Handle handle, uint64_t offset, uint64_t n) const;
  /// ReadAt and WriteAt for threads other than the caller's:
  /// they keep no state, so any thread may call them while the handle stays
  /// open; bytes moved, short or 0 at the end or on failure.
  uint32_t ReadAtAnyThread(void* buffer, uint32_t n, uint64_t offset, Handle handle) const;
  uint32_t WriteAtAnyThread(const void* buffer, uint32_t n, uint64_t offset, Handle handle) const;
  /// DropCache and Read (from the file's position) for a file read back
  /// on another thread. Read moves the handle's position, which every user
  /// of the handle shares: one thread at a time per handle, none reading
  /// or seeking it meanwhile (ReadAtAnyThread moves no position).
  int DropCacheAnyThread(Handle handle) const;
  uint32_t ReadAnyThread(void* buffer, uint32_t n, Handle handle) const;
  /// True when two paths name the same existing file on disk.
  bool SameFile(const char* a, const char* b) const;
  /// Why the last open for reading failed: a DOS error (2 when the system
  /// cannot tell).
  int OpenReadError() const { return platform_->OpenReadError(); }

  /// Creates a new file for writing, failing if the name is taken: the handle,
  /// or 0 with the system's error in *error (80: the name exists).
  Handle CreateNew(const char* path, int* error) const;
  /// CreateNew with the permission bits mode (the umask applying).
  Handle CreateNewWithMode(const char* path, uint32_t mode, int* error) const;
  /// Opens an existing regular file to go on writing it, nothing cut and
  /// never through a symbolic link, at its start: the handle, or 0 with the
  /// system's error in *error.
  Handle OpenInPlace(const char* path, int* error) const;
  /// Cuts an open file to length bytes (its position stays); 0, or -1.
  int CutToLength(Handle handle, uint64_t length) const;
  /// Sends the file's written data to its device and waits; 0, or -1 when the
  /// device did not take it (a failed write).
  int Flush(Handle handle) const;
  /// Sends the file's data to its device and drops its cached pages, so
  /// that the reads that follow come from the device; 0, or -1.
  int DropCache(Handle handle) const;
  /// Sends a closed file's data and information (date, attributes, size) to
  /// its device and waits; 0, or -1 (a failed write).
  int FlushFile(const char* path) const;
  /// Sends the entries of the folder holding path to its device (after a file
  /// was created or renamed there); 0 or -1.
  int FlushFolderOf(const char* path) const;
  /// 1 while the open file still has a name, 0 when it has none (removed
  /// while written), -1 when that cannot be told.
  int HasName(Handle handle) const;
  /// Renames a file within its folder, replacing one of the new name in one
  /// step; 0 or the system's error.
  int Rename(const char* from, const char* to) const;

  /// File information (services/file_info.cc).
  /// Fills info from a file; 0, or 1 after its failure lines.
  int ReadFileInfo(const char* path, FileInfo* info) const;
  /// Gives a file the attributes, date and time of info; 0 or 1.
  int WriteFileInfo(const char* path, const FileInfo& info) const;
  /// 0 when the path was free (nothing is left behind), else the error code
  /// of the exclusive create: a path counts as taken whenever it can't be made.
  int FileExists(const char* path) const;
  /// Removes a file; a missing file is not an error.
  void DeleteFile(const char* path) const;
  /// True when anything has the name: a file, a folder, a FIFO, a symbolic
  /// link (never followed, so a dangling one too). Nothing is made or changed.
  bool NameIsTaken(const char* path) const { return platform_->NameTaken(path); }
  /// True when path names an existing folder.
  bool IsFolder(const char* path) const { return platform_->IsFolder(path); }
  /// Closes a descriptor the platform gave that no Handle holds.
  void CloseDescriptor(int fd) const { platform_->CloseHandle(fd); }
  /// Fills info's stamp from the file (has_stamp set); 0, or the system's
  /// error with info left as it was. Prints nothing.
  int ReadFileStamp(const char* path, FileInfo* info) const;
  /// Creates a new file with the permission bits mode, exclusively and never
  /// through a symbolic link; 0 with *handle set, or the DOS error.
  int CreateWithMode(const char* path, uint32_t mode, int* handle) const {
    return platform_->CreateWithMode(path, mode, handle);
  }

 private:
  Platform* platform_;
};

}  // namespace karv

#endif  // KARV_SERVICES_VODARN_H_
