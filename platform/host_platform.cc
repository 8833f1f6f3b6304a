#include "platform/host_platform.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dos_codes.h"
#include "platform/dos_drives.h"
#include "platform/dos_time.h"
#include "platform/exit_files.h"
#include "platform/host_command.h"
#include "platform/host_durable.h"
#include "platform/host_files.h"
#include "platform/host_paths.h"
#include "platform/host_stream.h"
#include "platform/key_reader.h"
#include "platform/process_setup.h"
#include "platform/reserved_files.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"

namespace karv {
namespace {

// One buffer for the whole process, shared by all HostPlatform objects and zero at the start. The
// alignment puts it on a cache line, like the blocks of AllocZeroed.
alignas(64) uint8_t g_vram[kVramBytes];

}  // namespace

HostPlatform::HostPlatform() = default;

// Covers only objects that are really destroyed: Exit ends the process without running destructors
// and so flushes by itself.
HostPlatform::~HostPlatform() { FlushOut(); }

bool HostPlatform::Init(std::string* error) {
  SetUpProcess();
  utf8_ = ConsoleWantsUtf8();
  // Any length; a folder removed under the run leaves it unknown (""), and
  // relative paths then go to the system as they are.
  std::string here;
  if (char* cwd = getcwd(nullptr, 0)) {
    here = cwd;
    std::free(cwd);
  }
  // Done before the handlers and raw mode, so a malformed setting returns while the terminal is
  // still in its normal mode.
  if (!BuildDriveTable(std::getenv("KARV_DRIVES"), here, &drives_, error)) return false;
  InstallInterruptHandlers();
  keys_.terminal = EnableRawMode();
  // Asked of stdout alone. keys_.terminal is set separately, because keys may come from a pipe
  // while the output goes to a screen, or the other way round.
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  out_.SetIsTerminal(terminal, utf8_);
  if (terminal) WatchScreenChanges();
  out_.RestartClock();
  return true;
}

void HostPlatform::SetDriveTable(const DriveTable& table) { drives_ = table; }

std::string HostPlatform::HostPath(const char* path) { return HostPathOf(drives_, path); }

std::string HostPlatform::CommandPath(const char* path) {
  // A path in the host's own spelling is handed on as given (relative stays
  // relative); one the drive table reads otherwise (a drive letter, a "\")
  // as the host names it.
  const bool lettered = std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  if (!lettered && std::strchr(path, '\\') == nullptr) return path;
  return HostPath(path);
}

void HostPlatform::WriteOut(const char* bytes, size_t n) { out_.Write(bytes, n); }

void HostPlatform::FlushOut() { out_.Flush(); }

CommandEnd HostPlatform::RunCommand(const char* command, const char* const* vars, size_t count) {
  // What the run printed stays before what the command prints.
  out_.Flush();
  const bool was_raw = LeaveRawMode();
  // The command's output starts on a line of its own, so that the run's
  // line it would land on stays whole; a command that prints nothing
  // leaves the run's bytes as they are.
  CommandOutputHook first_output;
  first_output.context = &out_;
  first_output.call = [](void* out) { static_cast<TerminalOutput*>(out)->StartLineForOthers(); };
  const CommandEnd end = HostRunCommand(command, vars, count, first_output);
  if (was_raw) ReturnToRawMode();
  return end;
}

void HostPlatform::WriteErr(const char* bytes, size_t n) {
  // What went to standard output before stays before it on a shared terminal.
  out_.Flush();
  WriteAllToStandardError(bytes, n);
}

int HostPlatform::ReadKeyCode() { return ReadHostKey(&keys_, KeyMode::kKeyCode); }

bool HostPlatform::ScreenSize(int* columns, int* rows) { return TerminalSize(columns, rows); }

namespace {

// Returns a key or kScreenChanged. A change that is already waiting is reported before any input
// is read, so the key stays for the next call.
int ReadOrWake(KeyDecoder* keys, KeyMode mode) {
  if (TakeScreenChange()) return kScreenChanged;
  const int key = ReadHostKeyOrWake(keys, ScreenChangeFd(), mode);
  if (key != kKeyInputWoken) return key;
  // Takes the change that ended the wait, so that the next call does not report the same one
  // again.
  TakeScreenChange();
  return kScreenChanged;
}

}  // namespace

int HostPlatform::ReadScreenKeyCode() { return ReadOrWake(&keys_, KeyMode::kKeyCode); }

int HostPlatform::ReadScreenTypedByte() { return ReadOrWake(&keys_, KeyMode::kTypedByte); }

// All four key methods share keys_, so a byte held back after a lone Esc becomes the first byte of
// the next key, whichever method reads it.
int HostPlatform::ReadTypedByte() { return ReadHostKey(&keys_, KeyMode::kTypedByte); }

bool HostPlatform::StandardOutputIsTerminal() { return StandardOutputIsATerminal(); }

bool HostPlatform::StandardOutputWasClosed() { return karv::StandardOutputWasClosed(); }

int64_t HostPlatform::WriteStandardOutput(const void* bytes, size_t n) {
  return WriteAllToStandardOutput(bytes, n);
}

void HostPlatform::CarryDataOnStandardOutput() {
  data_out_ = true;
  SayEarlyEndOnStandardError();
  // Standard input may be the pipe the data came from: the keys of a media
  // prompt come from the terminal then, where there is one.
  if (keys_.terminal) return;
  const int tty = OpenControllingTerminal();
  if (tty < 0) return;
  SetKeyInput(tty);
  keys_.terminal = EnableRawMode(tty);
}

int HostPlatform::OpenRead(const char* path) {
  std::string host = HostPath(path);
  open_error_ = dos_error::kInvalidDrive;
  return host.empty() ? 0 : HostOpenRead(host, &open_error_);
}

int HostPlatform::CreateTruncate(const char* path) {
  std::string host = HostPath(path);
  return host.empty() ? 0 : HostCreateTruncate(host);
}

int64_t HostPlatform::ReadHandle(int handle, void* buffer, size_t n) {
  if (IsStream(handle)) {
    if (StreamFailed(handle)) return -1;
    bool failed = false;
    const int64_t got = HostReadFull(handle, buffer, n, &failed);
    if (failed) NoteStreamFailed(handle);
    return got;
  }
  return HostRead(handle, buffer, n);
}

int64_t HostPlatform::WriteHandle(int handle, const void* buffer, size_t n) {
  return HostWrite(handle, buffer, n);
}

int64_t HostPlatform::SeekBy(int handle, int64_t delta) { return HostSeekBy(handle, delta); }

int64_t HostPlatform::WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) {
  return HostWriteAt(handle, buffer, n, offset);
}

int64_t HostPlatform::ReadAt(int handle, void* buffer, size_t n, uint64_t offset) {
  return HostReadAt(handle, buffer, n, offset);
}

int HostPlatform::OpenScratch() { return HostOpenScratch(); }

int HostPlatform::ScratchSpace(uint64_t* free_bytes) { return HostScratchSpace(free_bytes); }

int HostPlatform::ReserveScratch(int handle, uint64_t offset, uint64_t n) {
  return HostReserveScratch(handle, offset, n);
}

int64_t HostPlatform::ReadAtAnyThread(int handle, void* buffer, size_t n, uint64_t offset) {
  return HostReadAt(handle, buffer, n, offset);
}

int64_t HostPlatform::WriteAtAnyThread(int handle, const void* buffer, size_t n, uint64_t offset) {
  return HostWriteAt(handle, buffer, n, offset);
}

int64_t HostPlatform::CopyHandles(int from, int to, size_t n) {
  // copy_ok_ is handed over by address and lives as long as this object, so what HostCopy stores
  // there still holds at the next copy.
  return HostCopy(from, to, n, &copy_ok_);
}

void HostPlatform::ReserveSpace(int handle, uint64_t offset, uint64_t n) {
  HostReserveSpace(handle, offset, n);
}

void HostPlatform::ReleaseUnused(int handle) { HostReleaseUnused(handle); }

int HostPlatform::CloseHandle(int handle) {
  streams_.erase(handle);
  failed_streams_.erase(handle);
  return HostClose(handle);
}

int HostPlatform::AdoptStream(int fd) {
  if (fd > 2) streams_.insert(fd);
  return fd > 2 ? fd : 0;
}

int HostPlatform::OpenStream(const char* path) {
  std::string host;
  if (path != nullptr) {
    host = HostPath(path);
    open_error_ = dos_error::kInvalidDrive;
    if (host.empty()) return 0;
  }
  const int handle = AdoptStream(HostOpenStream(host, &open_error_));
  // Standard input was the data: the terminal put at 0 in its place takes
  // the keys, raw as a terminal given at the start is.
  if (path == nullptr && handle != 0 && !keys_.terminal)
    keys_.terminal = EnableRawMode(STDIN_FILENO);
  return handle;
}

bool HostPlatform::InputIsTerminal() { return HostInputIsTerminal(); }

void HostPlatform::DosTimeOf(int64_t seconds, uint16_t* time, uint16_t* date) {
  HostTimeToDos(static_cast<long long>(seconds), time, date);
}

bool HostPlatform::IsFifo(const char* path) {
  const std::string host = HostPath(path);
  return !host.empty() && HostIsFifo(host);
}

int HostPlatform::SyncHandle(int handle) { return HostSync(handle); }

int HostPlatform::DropCachedPages(int handle) { return HostDropCachedPages(handle); }

int HostPlatform::DropCachedPagesAnyThread(int handle) { return HostDropCachedPages(handle); }

int64_t HostPlatform::ReadAnyThread(int handle, void* buffer, size_t n) {
  return HostRead(handle, buffer, n);
}

int HostPlatform::HandleHasName(int handle) { return HostHasName(handle); }

int HostPlatform::CreateExclusive(const char* path, int* handle) {
  std::string host = HostPath(path);
  if (host.empty()) return dos_error::kInvalidDrive;
  return HostCreateExclusive(host, 0666, handle);
}

int HostPlatform::CreateWithMode(const char* path, uint32_t mode, int* handle) {
  std::string host = HostPath(path);
  if (host.empty()) return dos_error::kInvalidDrive;
  return HostCreateExclusive(host, mode & 0777, handle);
}

int HostPlatform::OpenInPlace(const char* path, int* handle) {
  std::string host = HostPath(path);
  if (host.empty()) return dos_error::kInvalidDrive;
  return HostOpenInPlace(host, handle);
}

int HostPlatform::CutToLength(int handle, uint64_t length) {
  return HostCutToLength(handle, length);
}

int HostPlatform::GetHandleTime(int handle, uint16_t* time, uint16_t* date) {
  return HostGetFileTime(handle, time, date);
}

int HostPlatform::SetHandleTime(int handle, uint16_t time, uint16_t date) {
  return HostSetFileTime(handle, time, date);
}

int HostPlatform::GetAttributes(const char* path, uint16_t* attributes) {
  return DosGetAttributes(drives_, path, attributes);
}

int HostPlatform::SetAttributes(const char* path, uint16_t attributes) {
  return DosSetAttributes(drives_, path, attributes);
}

int HostPlatform::CreateNew(const char* path) { return DosCreateNew(drives_, path); }

int HostPlatform::Delete(const char* path) { return DosDelete(drives_, path); }

bool HostPlatform::NameTaken(const char* path) {
  std::string host = HostPath(path);
  return !host.empty() && HostNameTaken(host);
}

int HostPlatform::GetFileStamp(const char* path, FileStamp* out) {
  std::string host = HostPath(path);
  if (host.empty()) return dos_error::kInvalidDrive;
  return HostGetFileStamp(host, &out->mode, &out->mtime_sec, &out->mtime_nsec);
}

int HostPlatform::SetFileStamp(const char* path, const FileStamp& stamp) {
  std::string host = HostPath(path);
  if (host.empty()) return dos_error::kInvalidDrive;
  return HostSetFileStamp(host, stamp.mode & 0777, stamp.mtime_sec, stamp.mtime_nsec);
}

int HostPlatform::Rename(const char* from, const char* to) {
  std::string a = HostPath(from), b = HostPath(to);
  // Both names are resolved first; if either drive is unknown, nothing is renamed.
  if (a.empty() || b.empty()) return dos_error::kInvalidDrive;
  return HostRename(a, b);
}

int HostPlatform::SyncFileOf(const char* path) {
  std::string host = HostPath(path);
  return host.empty() ? -1 : HostSyncFile(host);
}

int HostPlatform::SyncFolderOf(const char* path) {
  std::string host = HostPath(path);
  return host.empty() ? -1 : HostSyncFolderOf(host);
}

int HostPlatform::FindFirst(const char* pattern, uint8_t mask, FindData* out) {
  // There is a single search_, which FindNext continues, so two searches cannot be run in turns on
  // one platform.
  return DosFindFirst(drives_, &search_, pattern, mask, out);
}

int HostPlatform::FindNext(FindData* out) { return DosFindNext(&search_, out); }

int HostPlatform::SelectDrive(int drive) { return DosSelectDrive(&drives_, drive); }

int HostPlatform::GetCurrentDir(int drive, char* out, size_t size) {
  return DosGetCurrentDir(drives_, drive, out, size);
}

int HostPlatform::ChangeDir(const char* path) { return DosChangeDir(&drives_, path); }

int HostPlatform::MakeDir(const char* path) { return DosMakeDir(drives_, path); }

int HostPlatform::QueryRemovable(int drive, const char* path, int* removable) {
  return DosQueryRemovable(drives_, drive, path, removable);
}

int HostPlatform::QueryDiskSpace(int drive, const char* path, DiskSpace* out) {
  return DosQueryDiskSpace(drives_, drive, path, out);
}

bool HostPlatform::SameFile(const char* a, const char* b) { return SameHostFile(drives_, a, b); }

bool HostPlatform::IsFolder(const char* path) { return HostIsFolder(HostPath(path)); }

int HostPlatform::MountPointState(const char* path) { return HostMountPointState(HostPath(path)); }

// Passed on as the program wrote it, without resolving drive letters, unlike the doomed file
// below.
void HostPlatform::SetPartialFile(const char* path) { SetPartialFileName(path); }

void HostPlatform::SetEarlyEndAdvice(const char* line) { SetEarlyEndAdviceLine(line); }

// Kept as a host path, resolved now: a signal handler cannot resolve it.
void HostPlatform::SetDoomedFile(const char* path) {
  if (path == nullptr) {
    SetDoomedFileName(nullptr);
    return;
  }
  std::string host = HostPath(path);
  // A path on an unknown drive is handled like null: no file is named for removal.
  SetDoomedFileName(host.empty() ? nullptr : host.c_str());
}

// Both resolved now, for the same reason.
void HostPlatform::SetKeptFile(const char* path, const char* keep_as) {
  if (path == nullptr || keep_as == nullptr) {
    SetDoomedFileName(nullptr);
    return;
  }
  std::string host = HostPath(path), keep = HostPath(keep_as);
  if (host.empty() || keep.empty()) {
    SetDoomedFileName(nullptr);
    return;
  }
  SetKeptFileNames(host.c_str(), keep.c_str());
}

void HostPlatform::EndFiles(int code) {
  RemoveDoomedFile();
  if (code == 0) return;
  char line[4200];
  size_t n = PartialFileLine(line, sizeof line);
  if (n == 0) return;
  if (data_out_) {
    WriteErr(line, n);
  } else {
    WriteOut(line, n);
  }
}

// Blocks start on a cache line: on some CPUs the kernel copies into and out
// of a buffer that does not at half the speed.
void* HostPlatform::AllocZeroed(size_t n) {
  constexpr size_t kLine = 64;
  // aligned_alloc wants a size that is a multiple of the alignment. 17 becomes 80 with the low six
  // bits cleared, which is 64; 65 becomes 128. A size of 0 still gets one line, so it yields a
  // real block.
  const size_t rounded = n == 0 ? kLine : (n + kLine - 1) & ~(kLine - 1);
  // Within 63 of the largest size_t the sum wraps round to 0, which would give a block far smaller
  // than asked for.
  if (rounded < n) return nullptr;
  void* block = std::aligned_alloc(kLine, rounded);
  if (block != nullptr) std::memset(block, 0, rounded);
  return block;
}

void HostPlatform::Free(void* block) { std::free(block); }

void* HostPlatform::AllocWorkBlock(size_t n) {
  // Large pages need a block that starts on their boundary: the mapping is
  // made that much longer and cut to it.
  constexpr size_t kLarge = size_t{2} << 20;
  if (n == 0 || n > SIZE_MAX - 2 * kLarge) return nullptr;
  // Whole large pages: a part of one would come as small pages, a fault each.
  const size_t length = (n + kLarge - 1) / kLarge * kLarge;
  void* base =
      mmap(nullptr, length + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  const uintptr_t aligned = (start + kLarge - 1) / kLarge * kLarge;
  if (aligned > start) munmap(base, aligned - start);
  if (kLarge > aligned - start) {
    munmap(reinterpret_cast<void*>(aligned + length), kLarge - (aligned - start));
  }
  void* block = reinterpret_cast<void*>(aligned);
  // Large pages where the system gives them on request, then every page
  // at once; where either is refused the pages come as they are touched.
#ifdef MADV_HUGEPAGE
  madvise(block, length, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(block, length, MADV_POPULATE_WRITE);
#endif
  return block;
}

void HostPlatform::FreeWorkBlock(void* block, size_t n) {
  constexpr size_t kLarge = size_t{2} << 20;
  if (block != nullptr) munmap(block, (n + kLarge - 1) / kLarge * kLarge);
}

uint8_t* HostPlatform::Vram() { return g_vram; }

// Keeps the low 32 bits of the seconds since 1970, which wrap round in 2106.
uint32_t HostPlatform::Now() { return static_cast<uint32_t>(::time(nullptr)); }

void HostPlatform::Exit(int code) {
  EndFiles(code);
  out_.Finish();
  code = CheckedExitCode(code, out_.WriteError());
  ReleaseWatchedFiles();
  RestoreTerminal();
  // Straight out: an engine may end the run holding its buffer and files,
  // which the process end releases (files give back their blocks set aside).
  std::_Exit(code);
}

}  // namespace karv
