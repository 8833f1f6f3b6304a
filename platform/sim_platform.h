#ifndef KARV_PLATFORM_SIM_PLATFORM_H_
#define KARV_PLATFORM_SIM_PLATFORM_H_

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_platform.h"

namespace karv {

/// Thrown by SimPlatform::Exit so that a test sees the exit code; the
/// program itself never catches it.
struct SimExit {
  int code;
};

/// The simulated platform of the unit tests: real files in a fresh temporary
/// folder (/tmp/karv-sim-<pid>-XXXXXX, removed by the destructor or, after a
/// crash, by the next platform made), each drive a subfolder of it (A: at start, fixed and
/// current), scripted keys and screen changes, captured output bytes (optionally as a terminal gets
/// them), scripted free space, a heap that can be made to fail and a settable clock.
class SimPlatform : public HostPlatform {
 public:
  SimPlatform();
  ~SimPlatform() override;

  /// Adds (or replaces) drive letter ('A'-'Z') as the folder root()/<letter>.
  void AddDrive(char letter, bool removable = false);
  /// Removes a drive letter from the table.
  void RemoveDrive(char letter);
  /// Host folder of a drive (created on AddDrive).
  std::string DriveDir(char letter) const;
  /// The temporary root folder.
  const std::string& Root() const { return root_; }

  /// Scripted keys; an action runs when its key is read (a media swap).
  void AddKeys(const std::string& keys);
  void AddKey(int code, std::function<void()> action = nullptr);
  size_t KeysLeft() const { return keys_.size(); }
  /// The terminal's size; unset, the size is unknown (as for a file).
  void SetScreenSize(int columns, int rows);
  /// A scripted screen change among the keys: when its turn comes the size
  /// becomes columns x rows (0 x 0: unchanged, a resume after a stop) and a
  /// screen key read reports kScreenChanged; a plain key read goes on to
  /// the next key and leaves the change to the next screen key read.
  void AddScreenChange(int columns = 0, int rows = 0);

  /// Captured console bytes; Take returns them and starts afresh.
  const std::string& Output() const { return out_; }
  std::string TakeOutput();
  /// Captured standard error bytes, apart from the console output.
  const std::string& ErrOutput() const { return err_; }

  /// The data written to standard output (WriteStandardOutput), apart from
  /// the console's bytes.
  const std::string& DataOutput() const { return data_; }
  std::string TakeDataOutput() { return std::move(data_); }
  /// Standard output as a terminal (StandardOutputIsTerminal); off at start.
  void SetStandardOutputTerminal(bool terminal) { stdout_terminal_ = terminal; }
  /// Standard output's reader goes away once it has taken `bytes` (-1:
  /// never): the write that reaches past them gives kStandardOutputClosed.
  void CloseStandardOutputAfter(int64_t bytes) { stdout_room_ = bytes; }
  /// Standard output closed from the start (StandardOutputWasClosed).
  void SetStandardOutputClosed() { stdout_closed_ = true; }
  /// Whether the run took standard output for its data.
  bool CarriesDataOnStandardOutput() const { return data_out_; }

  /// Free bytes reported for a drive; each query takes the next value of the
  /// list (the last stays). Unset: the real file system's figure.
  void SetFreeBytes(char letter, std::initializer_list<uint64_t> free_bytes);
  void SetDiskSpace(char letter, const DiskSpace& space);
  /// Number of disk-space queries answered so far.
  int DiskQueries() const { return disk_queries_; }

  /// Free bytes reported for the temporary folder (unset: the host's).
  void SetScratchFree(uint64_t free_bytes) {
    scratch_free_ = free_bytes;
    scratch_set_ = true;
  }

  void FailHeap(bool fail) { fail_heap_ = fail; }
  /// Blocks handed out and not yet freed.
  int LiveBlocks() const { return static_cast<int>(live_.size()); }

  /// The fault injector: every file call (opens and creates, reads, writes,
  /// copies, seeks, scratch mappings, flushes, name checks, closes, renames,
  /// deletes, space set aside and given back, attributes and times, entry
  /// searches, folder and mount checks, disk-space queries) is counted from
  /// 1; FailCall(k) makes the k-th fail as the host's would (a failed close
  /// still closes; space not set aside is no failure anyone sees; a failed
  /// mapping is a full temporary folder; a failed name probe finds nothing).
  /// 0: none fails.
  void FailCall(int k) { fail_at_ = k; }
  /// The DOS error a failed open gives (OpenReadError); file not found
  /// unless set (too many open files: a process out of descriptors).
  void SetOpenFaultError(int dos_error) { open_fault_error_ = dos_error; }
  int FileCalls() const { return calls_; }
  /// The kind of call that was failed ("open", "write", ...); "" when none.
  const std::string& FailedCall() const { return failed_; }

  /// The bytes the handle calls of this thread (reads and writes, at an
  /// offset or not, kernel copies) moved from and into the file host_path
  /// names, counted by the file itself: its count goes with it through a
  /// rename.
  struct FileTraffic {
    uint64_t read = 0;
    uint64_t written = 0;
  };
  FileTraffic TrafficOf(const std::string& host_path) const;
  /// Starts every file's count afresh (a file removed may lend its number
  /// to the next one made).
  void ForgetTraffic() { traffic_.clear(); }

  /// After `after` files read back past the cache (DropCachedPages), the
  /// next `times` give their last byte flipped when a read reaches it: a
  /// medium that took the bytes wrong.
  /// The count runs over the read-backs of every thread (the any-thread
  /// calls' too), in the order they drop the pages.
  void FlipOnReadBack(int times, int after = 0) {
    std::lock_guard<std::mutex> hold(flip_lock_);
    flips_left_ = times;
    flips_after_ = after;
  }

  /// Whether a drive's folder counts as a mount point (unset: the host's
  /// answer); a medium pulled at a prompt is the change to false.
  void SetMountPoint(char letter, bool mounted);

  /// A drive of capacity bytes: its free space is what the files under its
  /// folder leave (a file taken away gives its room back). Overrides
  /// SetFreeBytes for that drive.
  void SetCapacity(char letter, uint64_t bytes);

  /// A command RunCommand was asked to run, with the variables as given
  /// ("NAME=VALUE" set, a bare "NAME" removed). Nothing is started.
  struct CommandRun {
    std::string command;
    std::vector<std::string> vars;
    /// The value NAME is set to; nullptr when it is not set.
    const char* Value(const char* name) const;
    /// Whether a bare NAME removes it.
    bool Removes(const char* name) const;
  };
  const std::vector<CommandRun>& CommandsRun() const { return commands_; }
  /// How the commands end, in turn (the last stays); unset, each exits 0.
  void SetCommandEnds(const std::vector<CommandEnd>& ends) {
    command_ends_.assign(ends.begin(), ends.end());
  }
  /// Runs as each command would, once it is recorded (a mover taking the
  /// piece away).
  void SetCommandAction(std::function<void(const CommandRun&)> action) {
    command_action_ = std::move(action);
  }

  void SetNow(uint32_t now) { now_ = now; }
  /// Standard input: the host file at host_path (OpenStream of no path
  /// reads it), and whether it counts as a terminal; unset, no stream.
  void SetInput(const std::string& host_path, bool terminal = false) {
    input_path_ = host_path;
    input_terminal_ = terminal;
  }
  void SetUtf8(bool utf8);
  /// Output as a terminal gets it (TerminalBytes: TABs as the DOS console's
  /// spaces, a clear screen homed), counted from column 0; off at start.
  void SetTerminal(bool terminal);

  /// Reads or writes a host file whole (test fixtures).
  static std::string ReadFile(const std::string& host_path);
  static void WriteFile(const std::string& host_path, const std::string& bytes);
  /// Removes a host file or folder tree, read-only parts included.
  static void RemoveTree(const std::string& host_path);
  /// Removes the folders under parent that simulated platforms of processes
  /// now gone left behind (each folder is named after its process; a new
  /// platform sweeps /tmp so). Returns how many it removed.
  static int SweepAbandoned(const std::string& parent);

  void WriteOut(const char* bytes, size_t n) override;
  void WriteErr(const char* bytes, size_t n) override { err_.append(bytes, n); }
  void FlushOut() override {}
  bool StandardOutputIsTerminal() override { return stdout_terminal_; }
  int64_t WriteStandardOutput(const void* bytes, size_t n) override;
  void CarryDataOnStandardOutput() override { data_out_ = true; }
  bool StandardOutputWasClosed() override { return stdout_closed_; }
  int ReadKeyCode() override;
  bool ScreenSize(int* columns, int* rows) override;
  int ReadScreenKeyCode() override;
  int ReadScreenTypedByte() override { return ReadScreenKeyCode(); }
  /// Scripted keys are what was typed.
  int ReadTypedByte() override { return ReadKeyCode(); }
  int QueryDiskSpace(int drive, const char* path, DiskSpace* out) override;
  CommandEnd RunCommand(const char* command, const char* const* vars, size_t count) override;
  /// The sim's scripted commands know its own paths: handed on as they are.
  std::string CommandPath(const char* path) override { return path; }
  void* AllocZeroed(size_t n) override;
  void Free(void* block) override;
  uint32_t Now() override { return now_; }

  int OpenRead(const char* path) override;
  int CreateTruncate(const char* path) override;
  int CreateExclusive(const char* path, int* handle) override;
  int CreateWithMode(const char* path, uint32_t mode, int* handle) override;
  int CreateNew(const char* path) override;
  int OpenInPlace(const char* path, int* handle) override;
  int CutToLength(int handle, uint64_t length) override;
  int64_t ReadHandle(int handle, void* buffer, size_t n) override;
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override;
  int64_t WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) override;
  int64_t ReadAt(int handle, void* buffer, size_t n, uint64_t offset) override;
  int64_t SeekBy(int handle, int64_t delta) override;
  int64_t CopyHandles(int from, int to, size_t n) override;
  int ReserveScratch(int handle, uint64_t offset, uint64_t n) override;
  int ScratchSpace(uint64_t* free_bytes) override;
  void ReserveSpace(int handle, uint64_t offset, uint64_t n) override;
  void ReleaseUnused(int handle) override;
  int CloseHandle(int handle) override;
  int SyncHandle(int handle) override;
  int DropCachedPages(int handle) override;
  int DropCachedPagesAnyThread(int handle) override;
  int64_t ReadAnyThread(int handle, void* buffer, size_t n) override;
  int HandleHasName(int handle) override;
  int GetHandleTime(int handle, uint16_t* time, uint16_t* date) override;
  int SetHandleTime(int handle, uint16_t time, uint16_t date) override;
  int GetAttributes(const char* path, uint16_t* attributes) override;
  int SetAttributes(const char* path, uint16_t attributes) override;
  int Delete(const char* path) override;
  bool NameTaken(const char* path) override;
  int GetFileStamp(const char* path, FileStamp* out) override;
  int SetFileStamp(const char* path, const FileStamp& stamp) override;
  int Rename(const char* from, const char* to) override;
  int SyncFolderOf(const char* path) override;
  int SyncFileOf(const char* path) override;
  int FindFirst(const char* pattern, uint8_t mask, FindData* out) override;
  bool IsFolder(const char* path) override;
  int MountPointState(const char* path) override;
  [[noreturn]] void Exit(int code) override;
  int OpenStream(const char* path) override;
  bool InputIsTerminal() override { return input_terminal_; }

 private:
  int open_fault_error_ = 2;  // file not found
  struct Key {
    int code;
    std::function<void()> action;
    bool screen_change = false;
    int columns = 0;
    int rows = 0;
  };
  /// Applies the screen change at the front of the keys, if one is there.
  bool TakeOneScreenChange();
  /// Takes the screen changes at the front of the keys.
  void TakeScreenChanges();
  std::string root_;
  std::string saved_cwd_;
  std::string out_;
  std::string err_;
  std::string data_;
  bool stdout_terminal_ = false;
  int64_t stdout_room_ = -1;
  bool stdout_closed_ = false;
  bool data_out_ = false;
  bool terminal_ = false;
  DosColumns tab_columns_;
  std::deque<Key> keys_;
  int columns_ = 0;
  int rows_ = 0;  ///< 0: size unknown
  bool screen_changed_ = false;
  std::map<int, std::deque<uint64_t>> free_;
  std::map<int, DiskSpace> space_;
  std::map<int, uint64_t> capacity_;
  std::vector<CommandRun> commands_;
  std::deque<CommandEnd> command_ends_;
  std::function<void(const CommandRun&)> command_action_;
  int disk_queries_ = 0;
  bool fail_heap_ = false;
  uint64_t scratch_free_ = 0;
  bool scratch_set_ = false;
  std::set<void*> live_;
  uint32_t now_ = 820000000;
  int calls_ = 0;
  int fail_at_ = 0;
  std::string failed_;
  std::map<std::string, bool> mounted_;
  std::string input_path_;
  bool input_terminal_ = false;
  int flips_left_ = 0;
  int flips_after_ = 0;
  std::set<int> flipping_;  ///< handles read back whose last byte reads flipped
  std::mutex flip_lock_;    ///< the flips' state, for the any-thread read-back
  // A handle whose pages were dropped: it may be the next to read flipped.
  void CountReadBack(int handle);
  // Flips the last byte of a read of a flipping handle that reached its end.
  void FlipAtEnd(int handle, void* buffer, int64_t got);

  std::map<std::pair<uint64_t, uint64_t>, FileTraffic> traffic_;  ///< by device and inode
  // Adds what a handle call moved to its file's traffic.
  void CountTraffic(int handle, int64_t read, int64_t written);
  // Counts a file call; true when it is the one to fail.
  bool Fault(const char* kind);
};

/// Runs f and returns the exit code it ended with, or -1 when it returned.
int RunToExit(const std::function<void()>& f);

}  // namespace karv

#endif  // KARV_PLATFORM_SIM_PLATFORM_H_
