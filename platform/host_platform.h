#ifndef KARV_PLATFORM_HOST_PLATFORM_H_
#define KARV_PLATFORM_HOST_PLATFORM_H_

#include <set>
#include <string>
#include <vector>

#include "platform/dos_entries.h"
#include "platform/dos_time.h"
#include "platform/drive_table.h"
#include "platform/key_decoder.h"
#include "platform/platform.h"
#include "platform/terminal_output.h"

namespace karv {

/// The Linux host: files by descriptor, drive letters over a DriveTable,
/// the terminal in raw mode (or keys from a pipe), buffered stdout. A thin
/// composition: each concept lives in its own file (terminal_output.h,
/// key_reader.h, host_files.h, dos_entries.h, dos_drives.h, dos_time.h,
/// process_setup.h) and the methods delegate to it.
class HostPlatform : public Platform {
 public:
  HostPlatform();
  ~HostPlatform() override;

  /// Reads KARV_DRIVES, the locale and the terminal. Returns false with a
  /// reason for a malformed drive setting.
  bool Init(std::string* error);
  /// Installs a drive table directly (the simulated platform's drives).
  void SetDriveTable(const DriveTable& table);
  DriveTable& Drives() { return drives_; }

  void WriteOut(const char* bytes, size_t n) override;
  void FlushOut() override;
  void WriteErr(const char* bytes, size_t n) override;
  int ReadKeyCode() override;
  int ReadTypedByte() override;
  bool ConsoleIsUtf8() override { return utf8_; }
  bool ScreenSize(int* columns, int* rows) override;
  int ReadScreenKeyCode() override;
  int ReadScreenTypedByte() override;
  bool StandardOutputIsTerminal() override;
  bool StandardOutputWasClosed() override;
  int64_t WriteStandardOutput(const void* bytes, size_t n) override;
  void CarryDataOnStandardOutput() override;

  int OpenRead(const char* path) override;
  int OpenReadError() override { return open_error_; }
  int CreateTruncate(const char* path) override;
  int64_t ReadHandle(int handle, void* buffer, size_t n) override;
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override;
  int64_t WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) override;
  int64_t SeekBy(int handle, int64_t delta) override;
  int64_t ReadAt(int handle, void* buffer, size_t n, uint64_t offset) override;
  int OpenScratch() override;
  int ReserveScratch(int handle, uint64_t offset, uint64_t n) override;
  int64_t ReadAtAnyThread(int handle, void* buffer, size_t n, uint64_t offset) override;
  int64_t WriteAtAnyThread(int handle, const void* buffer, size_t n, uint64_t offset) override;
  int ScratchSpace(uint64_t* free_bytes) override;
  int64_t CopyHandles(int from, int to, size_t n) override;
  void ReserveSpace(int handle, uint64_t offset, uint64_t n) override;
  void ReleaseUnused(int handle) override;
  int CloseHandle(int handle) override;
  int SyncHandle(int handle) override;
  int DropCachedPages(int handle) override;
  int DropCachedPagesAnyThread(int handle) override;
  int64_t ReadAnyThread(int handle, void* buffer, size_t n) override;
  int HandleHasName(int handle) override;
  int CreateExclusive(const char* path, int* handle) override;
  int CreateWithMode(const char* path, uint32_t mode, int* handle) override;
  int OpenInPlace(const char* path, int* handle) override;
  int CutToLength(int handle, uint64_t length) override;
  int GetHandleTime(int handle, uint16_t* time, uint16_t* date) override;
  int SetHandleTime(int handle, uint16_t time, uint16_t date) override;

  int GetAttributes(const char* path, uint16_t* attributes) override;
  int SetAttributes(const char* path, uint16_t attributes) override;
  int CreateNew(const char* path) override;
  int Delete(const char* path) override;
  bool NameTaken(const char* path) override;
  int GetFileStamp(const char* path, FileStamp* out) override;
  int SetFileStamp(const char* path, const FileStamp& stamp) override;
  int Rename(const char* from, const char* to) override;
  int SyncFolderOf(const char* path) override;
  int SyncFileOf(const char* path) override;
  int FindFirst(const char* pattern, uint8_t mask, FindData* out) override;
  int FindNext(FindData* out) override;

  int CurrentDrive() override { return drives_.current; }
  int SelectDrive(int drive) override;
  int GetCurrentDir(int drive, char* out, size_t size) override;
  int ChangeDir(const char* path) override;
  int MakeDir(const char* path) override;
  int QueryRemovable(int drive, const char* path, int* removable) override;
  int QueryDiskSpace(int drive, const char* path, DiskSpace* out) override;
  bool SameFile(const char* a, const char* b) override;
  bool IsFolder(const char* path) override;
  int MountPointState(const char* path) override;

  void SetPartialFile(const char* path) override;
  void SetEarlyEndAdvice(const char* line) override;
  void SetDoomedFile(const char* path) override;
  void SetKeptFile(const char* path, const char* keep_as) override;

  CommandEnd RunCommand(const char* command, const char* const* vars, size_t count) override;

  void* AllocZeroed(size_t n) override;
  void Free(void* block) override;
  void* AllocWorkBlock(size_t n) override;
  void FreeWorkBlock(void* block, size_t n) override;
  uint8_t* Vram() override;
  uint32_t Now() override;
  [[noreturn]] void Exit(int code) override;
  int OpenStream(const char* path) override;
  bool StreamFailed(int handle) override { return failed_streams_.count(handle) != 0; }
  bool InputIsTerminal() override;
  bool IsFifo(const char* path) override;
  void DosTimeOf(int64_t seconds, uint16_t* time, uint16_t* date) override;

  /// The host path a program path names (drive letters resolved).
  std::string HostPath(const char* path);
  std::string CommandPath(const char* path) override;
  /// At any exit: removes the doomed file and, for a code other than 0,
  /// prints the line naming the partial file.
  void EndFiles(int code);

 protected:
  bool utf8_ = false;
  bool data_out_ = false;  ///< standard output carries the run's data
  DriveTable drives_;

 protected:
  int open_error_ = 0;  ///< why the last OpenRead gave 0
  /// Makes fd one of the streams: read full, its failure kept until closed.
  int AdoptStream(int fd);
  bool IsStream(int handle) const { return streams_.count(handle) != 0; }
  void NoteStreamFailed(int handle) { failed_streams_.insert(handle); }

 private:
  TerminalOutput out_;
  KeyDecoder keys_;  ///< stdin's keys between reads
  DosSearch search_;
  bool copy_ok_ = true;
  std::set<int> streams_;
  std::set<int> failed_streams_;
};

}  // namespace karv

#endif  // KARV_PLATFORM_HOST_PLATFORM_H_
