#ifndef KARV_PLATFORM_PLATFORM_H_
#define KARV_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace karv {

/// One directory entry as a find-first/next search reports it.
struct FindData {
  uint8_t attributes;  ///< DOS bits: 0x01 read-only, 0x02 hidden, 0x10 dir, 0x20 archive
  uint16_t time;       ///< DOS packed last-write time
  uint16_t date;       ///< DOS packed last-write date
  uint32_t size;       ///< bytes; capped at 0xFFFFFFFF for larger files
  uint64_t size64;     ///< the whole size, for the host's large files
  char name[256];      ///< the entry's name only, NUL-terminated
};

/// What the host keeps of a file beyond the DOS fields: its permission bits
/// and its modification time to the nanosecond.
struct FileStamp {
  uint32_t mode;        ///< permission bits, 07777 at most
  int64_t mtime_sec;    ///< seconds since 1970-01-01 00:00:00 UTC
  uint32_t mtime_nsec;  ///< 0 to 999,999,999
};

/// What a disk-space query reports. The products are formed by the caller;
/// the host reports bytes per "sector" so that they never exceed 64 bits.
struct DiskSpace {
  uint64_t total_clusters;
  uint64_t available_clusters;
  uint32_t sectors_per_cluster;
  uint32_t bytes_per_sector;
};

/// How a command run by RunCommand ended.
struct CommandEnd {
  enum class How : uint8_t {
    kExited,      ///< it ended by itself: code is its exit status (0 for success)
    kKilled,      ///< a signal ended it: code is the signal's number
    kNotStarted,  ///< the shell could not be started: code is the DOS error
  };
  How how = How::kExited;
  int code = 0;
};

/// What a screen key read returns instead of a key when the screen must be
/// drawn again whole (ReadScreenKeyCode).
constexpr int kScreenChanged = 0x100;

/// Everything the program needs of the console and of the operating
/// system, as one abstract interface so it can be mocked out for tests.
/// The Linux host (host_platform.h) and the simulated platform of the unit
/// tests (sim_platform.h) implement it. Paths are passed as the user or the
/// program wrote them (DOS form "B:\X", "\X" or host form "/x", "x/y");
/// the implementation resolves them over its drive table.
/// Results: 0 for success, or a DOS-style error code (2 not found, 3 path
/// not found, 5 access denied, 15 invalid drive, 80 file exists).
class Platform {
 public:
  virtual ~Platform() = default;

  // --- console -------------------------------------------------------
  /// Appends bytes to the console output (buffered).
  virtual void WriteOut(const char* bytes, size_t n) = 0;
  /// Sends buffered output to the terminal.
  virtual void FlushOut() = 0;
  /// Writes bytes to standard error at once, after the buffered output.
  virtual void WriteErr(const char* bytes, size_t n) = 0;
  /// Next key code 0-255, host keys already mapped onto the program's codes;
  /// -1 at the end of input.
  virtual int ReadKeyCode() = 0;
  /// Next byte typed into a line: keys as typed, the escape sequences of
  /// cursor and function keys dropped (on a line they are no characters);
  /// -1 at the end of input.
  virtual int ReadTypedByte() = 0;
  /// True when console texts must be converted from Shift JIS to UTF-8.
  virtual bool ConsoleIsUtf8() = 0;
  /// The console's size in columns and rows; false when it is no terminal
  /// or does not say (full screens are then drawn as they are).
  virtual bool ScreenSize(int* columns, int* rows) {
    (void)columns;
    (void)rows;
    return false;
  }
  /// Like ReadKeyCode, but returns kScreenChanged as soon as what the
  /// terminal shows may have been lost (its window was resized, the run
  /// resumed after a stop), or at once when that happened since the last
  /// such read; other key reads leave it for the next one.
  virtual int ReadScreenKeyCode() { return ReadKeyCode(); }
  /// Like ReadTypedByte, but returns kScreenChanged as ReadScreenKeyCode
  /// does (a line typed over a full screen).
  virtual int ReadScreenTypedByte() { return ReadTypedByte(); }

  // --- standard output as the run's data -----------------------------
  /// What WriteStandardOutput gives when nobody reads standard output any
  /// more (a closed pipe).
  static constexpr int64_t kStandardOutputClosed = -2;
  /// Whether standard output is a terminal.
  virtual bool StandardOutputIsTerminal() = 0;
  /// Writes n bytes of data to standard output at once, past the console's
  /// buffer, all of them unless it fails: n, -1 on a failure, or
  /// kStandardOutputClosed.
  virtual int64_t WriteStandardOutput(const void* bytes, size_t n) = 0;
  /// Standard output carries the run's data from now on: an early end's
  /// lines go to standard error, and keys come from the terminal (/dev/tty)
  /// when standard input is not one (without a terminal they stay stdin's).
  virtual void CarryDataOnStandardOutput() = 0;
  /// Whether standard output was closed when the process started: what is
  /// written there is lost.
  virtual bool StandardOutputWasClosed() { return false; }
  // --- files by handle -----------------------------------------------
  /// Opens an existing file read-only; returns a handle > 0, or 0.
  virtual int OpenRead(const char* path) = 0;
  /// Why the last OpenRead gave 0: its DOS error (file not found, too many
  /// open files, ...), so that a file out of reach is not called missing.
  virtual int OpenReadError() { return 2; }  // file not found
  /// Creates or truncates a normal file for writing; handle > 0, or 0.
  virtual int CreateTruncate(const char* path) = 0;
  /// Reads up to n bytes; count read, 0 at end of file, -1 on failure.
  virtual int64_t ReadHandle(int handle, void* buffer, size_t n) = 0;
  /// Writes n bytes; count written, -1 on failure.
  virtual int64_t WriteHandle(int handle, const void* buffer, size_t n) = 0;
  /// Writes n bytes at offset of an open file without moving its position
  /// (rewriting a piece's header once its data is known); count written,
  /// -1 on failure.
  virtual int64_t WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) = 0;
  /// Reads up to n bytes at offset of an open file without moving its
  /// position; count read, 0 past the end, -1 on failure.
  virtual int64_t ReadAt(int handle, void* buffer, size_t n, uint64_t offset) = 0;
  /// Opens a new nameless file for reading and writing in the host's
  /// temporary folder: nothing of it stays once it is closed or the process
  /// ends, however it ends. Handle > 0, or 0.
  virtual int OpenScratch() = 0;
  /// Allocates the blocks of bytes offset to offset + n of a file opened by
  /// OpenScratch (the file grows to offset + n when shorter; bytes never
  /// written read as zeros), so that a later write there never finds a full
  /// disk; 0, or -1 when the blocks cannot be had.
  virtual int ReserveScratch(int handle, uint64_t offset, uint64_t n) = 0;
  /// ReadAt and WriteAt that keep no state and cannot be made to fail on
  /// purpose, so they may be called from any thread while the handle stays
  /// open (the recovery pieces' workers move their blocks with them).
  virtual int64_t ReadAtAnyThread(int handle, void* buffer, size_t n, uint64_t offset) = 0;
  virtual int64_t WriteAtAnyThread(int handle, const void* buffer, size_t n, uint64_t offset) = 0;
  /// Free bytes in the host's temporary folder, where OpenScratch makes its
  /// files; 0, or a DOS error when it cannot be told.
  virtual int ScratchSpace(uint64_t* free_bytes) = 0;
  /// Moves a file's position by delta bytes (negative: back); the new
  /// position, or -1.
  virtual int64_t SeekBy(int handle, int64_t delta) = 0;
  /// Moves up to n bytes from one handle to the other inside the kernel where
  /// it can; count moved, 0 at end of input, -1 when not possible (the caller
  /// then falls back to read and write).
  virtual int64_t CopyHandles(int from, int to, size_t n) = 0;
  /// A hint that bytes offset to offset + n of a file being written will be
  /// written: the system may set their blocks aside now, without changing
  /// the file's size. Nothing is reported; a system that cannot do it just
  /// carries on.
  virtual void ReserveSpace(int handle, uint64_t offset, uint64_t n) = 0;
  /// Gives back what was set aside past the file's present end, for a file
  /// that stops short of the size it was given.
  virtual void ReleaseUnused(int handle) = 0;
  /// 0 on success, -1 on failure.
  virtual int CloseHandle(int handle) = 0;
  /// Sends an open file's written data to its device and waits for it
  /// (fdatasync); 0, or -1 when the device did not take it.
  virtual int SyncHandle(int handle) = 0;
  /// Sends an open file's data to its device, then drops its pages from the
  /// cache, so that the reads that follow come from the device (a written
  /// file read back); 0, or -1 when the device did not take the data.
  virtual int DropCachedPages(int handle) = 0;
  /// DropCachedPages, and ReadHandle of a file (never a stream), that cannot
  /// be made to fail on purpose, so that a worker may read a written file
  /// back while the handle stays open. ReadAnyThread reads from the handle's
  /// position and moves it: one thread at a time per handle.
  virtual int DropCachedPagesAnyThread(int handle) = 0;
  virtual int64_t ReadAnyThread(int handle, void* buffer, size_t n) = 0;
  /// 1 while an open file still has a name in some folder, 0 once it has
  /// none (removed, or its folder removed, while it was open), -1 when the
  /// system cannot tell.
  virtual int HandleHasName(int handle) = 0;
  /// Creates a new file for writing, failing (80) if the name exists; sets
  /// *handle (> 0) and returns 0, or returns the error.
  virtual int CreateExclusive(const char* path, int* handle) = 0;
  /// Creates a new regular file for reading and writing with the permission
  /// bits mode (0777 at most; the umask applies), failing (80) when anything
  /// has the name, a symbolic link included, which is never followed; sets
  /// *handle (> 0) and returns 0, or returns the error.
  virtual int CreateWithMode(const char* path, uint32_t mode, int* handle) = 0;
  /// Opens an existing regular file for reading and writing as it is,
  /// nothing cut, its position at the start; a symbolic link is never
  /// followed (nor a FIFO or device opened). Sets *handle (> 0) and returns
  /// 0, or returns the DOS error.
  virtual int OpenInPlace(const char* path, int* handle) = 0;
  /// Cuts (or extends with zeros) an open file to length bytes; its position
  /// stays. 0, or -1.
  virtual int CutToLength(int handle, uint64_t length) = 0;
  /// DOS time and date of an open file (local time, 2-second steps).
  virtual int GetHandleTime(int handle, uint16_t* time, uint16_t* date) = 0;
  /// Sets last-write (and access) time of an open file from DOS time/date.
  virtual int SetHandleTime(int handle, uint16_t time, uint16_t date) = 0;

  // --- file information ----------------------------------------------
  virtual int GetAttributes(const char* path, uint16_t* attributes) = 0;
  virtual int SetAttributes(const char* path, uint16_t attributes) = 0;
  /// Creates a new empty file, failing (80) if the name exists; closes it.
  virtual int CreateNew(const char* path) = 0;
  virtual int Delete(const char* path) = 0;
  /// The permission bits and modification time of the file path names (a
  /// link followed); 0 or a DOS error.
  virtual int GetFileStamp(const char* path, FileStamp* out) = 0;
  /// Gives the regular file path names (a link is not followed) the
  /// permission bits (0777 at most) and the modification (and access) time
  /// of stamp; 0 or a DOS error.
  virtual int SetFileStamp(const char* path, const FileStamp& stamp) = 0;
  /// True when an entry of any kind has the name: a file, a folder, a FIFO,
  /// a symbolic link (never followed, so a dangling one too). Nothing is
  /// made or changed.
  virtual bool NameTaken(const char* path) = 0;
  /// Renames a file within its folder, replacing a file of the new name in
  /// one step (nobody ever sees neither); 0 or a DOS error.
  virtual int Rename(const char* from, const char* to) = 0;
  /// Sends the entries of the folder holding path (a file's path) to its
  /// device, so that a file created or renamed there keeps its name after a
  /// power loss or an unplug; 0, or -1.
  virtual int SyncFolderOf(const char* path) = 0;
  /// Sends a closed file's data and its information (size, date and time,
  /// attributes) to its device: opened read-only, so that a read-only file
  /// is no obstacle, then fsync rather than fdatasync; 0, or -1.
  virtual int SyncFileOf(const char* path) = 0;
  /// Find first entry matching pattern ("DIR\*.*" lists DIR; a name without
  /// wildcards finds that entry) with a DOS attribute mask. Lists "." and
  /// ".." first in a subdirectory, as DOS does. 0 on success.
  virtual int FindFirst(const char* pattern, uint8_t mask, FindData* out) = 0;
  virtual int FindNext(FindData* out) = 0;

  // --- drives and directories ----------------------------------------
  /// Current drive, 1 = A.
  virtual int CurrentDrive() = 0;
  /// Selects the current drive (1 = A); returns the number of drives.
  virtual int SelectDrive(int drive) = 0;
  /// Full current directory of a drive (0 = current), e.g. "A:\home\me";
  /// 0 on success.
  virtual int GetCurrentDir(int drive, char* out, size_t size) = 0;
  virtual int ChangeDir(const char* path) = 0;
  virtual int MakeDir(const char* path) = 0;
  /// Is the medium removable: sets *removable to 0 (removable) or 1 (fixed)
  /// and returns 0, or returns the error (1 not supported, 15 no drive).
  /// path, when not null, is the path the question is about: a host path
  /// gets the answer of the drive that holds it.
  virtual int QueryRemovable(int drive, const char* path, int* removable) = 0;
  /// Disk space of a drive (0 = current) or of the drive holding path.
  virtual int QueryDiskSpace(int drive, const char* path, DiskSpace* out) = 0;
  /// True when two paths name the same existing file on disk.
  virtual bool SameFile(const char* a, const char* b) = 0;
  /// True when path names an existing folder (a drive prefix alone names
  /// that drive's current folder).
  virtual bool IsFolder(const char* path) = 0;
  /// 1 when the folder path names is a mount point (its device differs from
  /// its parent's, or it is the root), 0 when not, -1 when it is no folder.
  virtual int MountPointState(const char* path) = 0;

  // --- what an early end leaves -------------------------------------
  /// Names the file being written that an early end would leave incomplete
  /// on disk (nullptr: none). An exit with a code other than 0, or a
  /// signal, then ends with a line naming it (see exit_files.h).
  virtual void SetPartialFile(const char* path) = 0;
  /// The line an early end writes last, saying what to do about a run cut
  /// part way (nullptr: none); line is static text, without its newline.
  virtual void SetEarlyEndAdvice(const char* line) = 0;
  /// Names a file that an early end must remove (nullptr: none): a
  /// temporary output that is not yet whole.
  virtual void SetDoomedFile(const char* path) = 0;
  /// Names a file that an early end keeps by renaming it to keep_as
  /// (nullptr for path: none, as SetDoomedFile(nullptr)): a new output
  /// written under a temporary name.
  virtual void SetKeptFile(const char* path, const char* keep_as) = 0;

  // --- commands --------------------------------------------------------
  /// Runs `/bin/sh -c command` and waits for its end. Its standard input
  /// is /dev/null and its standard output goes where standard error goes
  /// (standard output may carry data); the terminal is as the shell gave it,
  /// not in raw mode, while it runs; buffered output is sent first. Its
  /// environment is the process's, each "NAME=VALUE" of vars (count of
  /// them) set and each bare "NAME" removed.
  virtual CommandEnd RunCommand(const char* command, const char* const* vars, size_t count) = 0;
  /// A program path as a command on the host can open it: as given when
  /// it is already in the host's spelling, else resolved through the drive
  /// table (a drive letter, a "\\"); "" for a drive not in the table.
  virtual std::string CommandPath(const char* path) = 0;

  // --- memory, clock, process ----------------------------------------
  /// Zero-filled block starting on a 64-byte boundary, or nullptr when the
  /// heap fails.
  virtual void* AllocZeroed(size_t n) = 0;
  virtual void Free(void* block) = 0;
  /// A block of n bytes for a run's large work buffers (the recovery
  /// pieces' stripes), zero-filled, page-aligned, its pages given all at
  /// once (in large pages where the system has them) rather than faulted in
  /// one by one as they are first touched; nullptr when it cannot be had.
  virtual void* AllocWorkBlock(size_t n) = 0;
  /// Lets go of what AllocWorkBlock gave (n as given); nothing for nullptr.
  virtual void FreeWorkBlock(void* block, size_t n) = 0;
  /// The stand-in for the graphics VRAM window: 0xF000 bytes.
  virtual uint8_t* Vram() = 0;
  /// Seconds since 1970-01-01 00:00:00.
  virtual uint32_t Now() = 0;
  /// Flushes output, restores the terminal and ends the process.
  [[noreturn]] virtual void Exit(int code) = 0;

  /// A stream to read to its end: standard input for a null path, else the
  /// named FIFO (the open waits for its writer, as any reader's does). A
  /// read of it (ReadHandle) fills the buffer unless the stream ends or
  /// fails first; 0 when it cannot be opened (OpenReadError says why).
  virtual int OpenStream(const char* path) = 0;
  /// True once a read of the stream failed: a later end is no end of its data.
  virtual bool StreamFailed(int handle) = 0;
  /// Standard input is a terminal (a user who forgot the pipe).
  virtual bool InputIsTerminal() = 0;
  /// The path names a FIFO.
  virtual bool IsFifo(const char* path) = 0;
  /// The DOS time and date, in local time, of a moment in seconds since 1970.
  virtual void DosTimeOf(int64_t seconds, uint16_t* time, uint16_t* date) = 0;
};

/// The platform the program runs on; set once at start (host) or by a test.
Platform& Plat();
void SetPlatform(Platform* platform);

/// Ends the process with an exit code (output flushed, terminal restored).
[[noreturn]] void ExitProgram(int code);

/// Size of the VRAM stand-in.
constexpr size_t kVramBytes = 0xF000;

}  // namespace karv

#endif  // KARV_PLATFORM_PLATFORM_H_
