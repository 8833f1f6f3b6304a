/*
 * Runs the DOS-style platform calls against real files in a private folder under /tmp, with
 * scripted answers for keys, screen changes, disk space and commands. The constructor makes the
 * folder, fills the drive table and installs the object as the current platform; the destructor
 * undoes this. Most file overrides first ask Fault, which numbers the call and picks at most one
 * to fail, and otherwise hand on to HostPlatform. Byte counts then go to CountTraffic, and reads
 * through FlipAtEnd, which can spoil the last byte of a file read back. Exit throws SimExit, and
 * RunToExit turns that back into a code.
 */
#include "platform/sim_platform.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos_codes.h"
#include "platform/exit_files.h"
#include "platform/host_files.h"

namespace karv {
namespace {

// Test scaffolding only: the folder is our own mkdtemp result. Folders are
// made writable and searchable first, so that what a test made read-only
// goes too; symbolic links are removed, never followed.
void RemoveTreeAt(const std::string& path) {
  struct stat st;
  // lstat describes a link itself, so a link to a folder is no S_ISDIR and goes to the unlink
  // branch. A path that does not exist ends here quietly.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // Taking entries out of a folder needs write and search rights on it, so this comes before the
    // walk: mode 0555 becomes 0755.
    chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
    if (DIR* dir = opendir(path.c_str())) {
      while (struct dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        RemoveTreeAt(path + "/" + e->d_name);
      }
      closedir(dir);
    }
    // rmdir takes only an empty folder, hence after the walk; if an entry could not be removed,
    // the folder stays too and no error is reported.
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// "karv-sim-<pid>-XXXXXX": the process that made the folder is in its name.
constexpr char kSimFolderPrefix[] = "karv-sim-";

// The bytes of the regular files in a folder and its subfolders.
uint64_t BytesUnder(const std::string& folder) {
  // Adds up file lengths, not disk blocks: a sparse file counts in full and a file with two names
  // counts twice. Links and the folders themselves add nothing, and a folder that cannot be opened
  // counts as 0.
  uint64_t bytes = 0;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) bytes += BytesUnder(path);
    if (S_ISREG(st.st_mode)) bytes += static_cast<uint64_t>(st.st_size);
  }
  closedir(dir);
  return bytes;
}

}  // namespace

void SimPlatform::RemoveTree(const std::string& host_path) { RemoveTreeAt(host_path); }

int SimPlatform::SweepAbandoned(const std::string& parent) {
  int removed = 0;
  DIR* dir = opendir(parent.c_str());
  if (dir == nullptr) return 0;
  // sizeof includes the closing NUL, so 10 - 1 = 9 characters are compared.
  const size_t prefix = sizeof kSimFolderPrefix - 1;
  while (struct dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, kSimFolderPrefix, prefix) != 0) continue;
    // Only folders named with a process id: an older name says nothing of
    // whether its process still runs.
    char* end = nullptr;
    const long pid = std::strtol(e->d_name + prefix, &end, 10);
    // "karv-sim-4321-Ab12Cd" gives 4321 with end at the '-'; "karv-sim-Ab12Cd" has no digits,
    // leaves end at its start and is skipped. Zero and negative numbers must not reach kill, where
    // they stand for process groups.
    if (pid <= 0 || end == e->d_name + prefix || *end != '-') continue;
    // Signal 0 sends nothing and only asks whether the process exists. A refusal for lack of
    // rights (EPERM) still means that it runs, so only ESRCH lets the folder go.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = parent + "/" + e->d_name;
    struct stat st;
    // /tmp is shared: a link or plain file with a matching name, or another user's folder, is left
    // alone.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    RemoveTreeAt(path);
    ++removed;
  }
  closedir(dir);
  return removed;
}

SimPlatform::SimPlatform() {
  char cwd[PATH_MAX];
  // getcwd fails when the current folder has been removed, for one; the destructor then goes to
  // "/" instead.
  saved_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  // A process that ended without this destructor (an abort, a crash, a
  // fuzzer's death) left its folder behind: the next one takes it away.
  SweepAbandoned("/tmp");
  char tmpl[64];
  // Fits with room to spare: 5 + 9 characters, at most 20 for the process id, 7 for "-XXXXXX" and
  // the NUL make 42 of 64. mkdtemp needs the six X at the very end and writes the final name over
  // them.
  std::snprintf(tmpl, sizeof tmpl, "/tmp/%s%ld-XXXXXX", kSimFolderPrefix,
                static_cast<long>(getpid()));
  char* made = mkdtemp(tmpl);
  if (made == nullptr) std::abort();
  char real[PATH_MAX];
  // Links are resolved, so that the drive folders built from root_ have the form getcwd reports,
  // even where /tmp is itself a link.
  root_ = realpath(made, real) ? real : made;
  drives_ = DriveTable();
  // No sysfs: the drives are what the test says, whatever disk holds them.
  drives_.sysfs_root = root_ + "/no-sysfs";
  // AddDrive builds on root_ and writes into drives_, so both must be set by now; resetting the
  // table later would lose the drive.
  AddDrive('A');
  drives_.current = 1;
  SelectDrive(1);
  SetPlatform(this);
  SetPartialFileName(nullptr);
  SetDoomedFileName(nullptr);
  SetEarlyEndAdviceLine(nullptr);
}

// Blocks still in live_ are given back through HostPlatform::Free by name: this class's own Free
// erases from live_, which would break the loop walking it.
SimPlatform::~SimPlatform() {
  // The process may still stand inside root_, so it goes back before the tree is removed.
  if (chdir(saved_cwd_.c_str()) != 0) {
    // nothing more to do: the folder goes anyway
  }
  SetPartialFileName(nullptr);
  SetDoomedFileName(nullptr);
  SetEarlyEndAdviceLine(nullptr);
  RemoveTree(root_);
  // A run that ended by an exit leaves its buffer to the process end.
  for (void* block : live_) HostPlatform::Free(block);
  SetPlatform(nullptr);
}

void SimPlatform::AddDrive(char letter, bool removable) {
  // Drives are numbered from 'A' = 1 to 'Z' = 26, as 0 means the current drive in QueryDiskSpace.
  // The letter must be a capital: it is not checked before it indexes the table.
  int d = letter - 'A' + 1;
  std::string dir = DriveDir(letter);
  // The result is ignored because the folder may be there already: a drive removed and added again
  // comes back with its old files.
  mkdir(dir.c_str(), 0777);
  DriveEntry e;
  e.present = true;
  e.dir = dir;
  e.removable = removable;
  drives_.drives[d] = e;
}

// Only the table entry is cleared; the folder and its files stay on the host until the destructor.
void SimPlatform::RemoveDrive(char letter) { drives_.drives[letter - 'A' + 1] = DriveEntry(); }

std::string SimPlatform::DriveDir(char letter) const { return root_ + "/" + letter; }

void SimPlatform::AddKeys(const std::string& keys) {
  // Without the cast a byte of 0xFF would be -1 where char is signed, the very code ReadKeyCode
  // gives when the script has run out.
  for (char c : keys) keys_.push_back({static_cast<unsigned char>(c), nullptr});
}

void SimPlatform::AddKey(int code, std::function<void()> action) {
  keys_.push_back({code, std::move(action)});
}

std::string SimPlatform::TakeOutput() {
  std::string s;
  s.swap(out_);
  return s;
}

void SimPlatform::SetFreeBytes(char letter, std::initializer_list<uint64_t> free_bytes) {
  // Replaces an earlier list. An empty list counts as unset, since QueryDiskSpace passes over it.
  free_[letter - 'A' + 1] = std::deque<uint64_t>(free_bytes);
}

void SimPlatform::SetCapacity(char letter, uint64_t bytes) { capacity_[letter - 'A' + 1] = bytes; }

const char* SimPlatform::CommandRun::Value(const char* name) const {
  const size_t n = std::strlen(name);
  for (const std::string& var : vars) {
    // The '=' must follow the name at once: in "PART=3" the name "PART" gives "3", while "PA"
    // finds 'R' at its end and does not match. "PART=" gives an empty string, not nullptr. The
    // pointer leads into vars, so it lasts only as long as this record is unchanged.
    if (var.compare(0, n, name) == 0 && var.size() > n && var[n] == '=') return var.c_str() + n + 1;
  }
  return nullptr;
}

bool SimPlatform::CommandRun::Removes(const char* name) const {
  for (const std::string& var : vars) {
    // The whole entry must equal the name, so "PART=3" is no removal of PART.
    if (var == name) return true;
  }
  return false;
}

CommandEnd SimPlatform::RunCommand(const char* command, const char* const* vars, size_t count) {
  CommandRun run;
  run.command = command;
  // Copied into strings, so the record outlives the caller's array.
  for (size_t i = 0; i < count; ++i) run.vars.push_back(vars[i]);
  commands_.push_back(run);
  // The action gets the local copy, not the element in commands_: a command run from inside the
  // action may grow that vector and move its elements.
  if (command_action_) command_action_(run);
  if (command_ends_.empty()) return CommandEnd();
  const CommandEnd end = command_ends_.front();
  // The last end is never popped, so an empty queue means that no ends were scripted. Two ends
  // over three runs give the first, the second and the second again.
  if (command_ends_.size() > 1) command_ends_.pop_front();
  return end;
}

void SimPlatform::SetDiskSpace(char letter, const DiskSpace& space) {
  space_[letter - 'A' + 1] = space;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string SimPlatform::ReadFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void SimPlatform::WriteFile(const std::string& host_path, const std::string& bytes) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void SimPlatform::SetUtf8(bool utf8) {
  utf8_ = utf8;
  // The column state is started for one character set, so it is made anew on a change; the count
  // begins again at column 0 even in the middle of a line.
  tab_columns_ = DosColumnsStart(!utf8);
}

void SimPlatform::SetTerminal(bool terminal) {
  terminal_ = terminal;
  tab_columns_ = DosColumnsStart(!utf8_);
}

void SimPlatform::WriteOut(const char* bytes, size_t n) {
  if (terminal_) {
    // tab_columns_ carries the column from one call to the next, so a TAB is spaced rightly even
    // when its line was written in pieces.
    TerminalBytes(&tab_columns_, bytes, n, &out_);
  } else {
    out_.append(bytes, n);
  }
}

int64_t SimPlatform::WriteStandardOutput(const void* bytes, size_t n) {
  // With room for 10, a write of 6 returns 6 and leaves 4; another write of 6 keeps 4 bytes and
  // reports the close. A write that exactly fills the room still succeeds, and only the next one
  // with bytes in it fails.
  if (stdout_room_ >= 0 && static_cast<uint64_t>(stdout_room_) < n) {
    // A pipe's reader takes what fits before it goes.
    data_.append(static_cast<const char*>(bytes), static_cast<size_t>(stdout_room_));
    stdout_room_ = 0;
    return kStandardOutputClosed;
  }
  data_.append(static_cast<const char*>(bytes), n);
  if (stdout_room_ >= 0) stdout_room_ -= static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

void SimPlatform::SetScreenSize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
}

void SimPlatform::AddScreenChange(int columns, int rows) {
  // Code 0 never reaches a caller: ReadKeyCode takes the changes off the front before it reads a
  // key.
  Key k{0, nullptr};
  k.screen_change = true;
  k.columns = columns;
  k.rows = rows;
  keys_.push_back(std::move(k));
}

bool SimPlatform::ScreenSize(int* columns, int* rows) {
  // The row count alone decides; when it is 0 the caller's variables are left untouched.
  if (rows_ == 0) return false;
  *columns = columns_;
  *rows = rows_;
  return true;
}

bool SimPlatform::TakeOneScreenChange() {
  if (keys_.empty() || !keys_.front().screen_change) return false;
  // k refers to the entry in the queue, so it must be used before pop_front destroys it.
  const Key& k = keys_.front();
  if (k.rows != 0) SetScreenSize(k.columns, k.rows);
  screen_changed_ = true;
  keys_.pop_front();
  return true;
}

void SimPlatform::TakeScreenChanges() {
  // Changes in a row merge into one pending flag, and the last size given with rows stands.
  while (TakeOneScreenChange()) {
  }
}

int SimPlatform::ReadScreenKeyCode() {
  // One change at a time, so that a test can follow each.
  if (!screen_changed_) TakeOneScreenChange();
  if (screen_changed_) {
    screen_changed_ = false;
    return kScreenChanged;
  }
  return ReadKeyCode();
}

int SimPlatform::ReadKeyCode() {
  TakeScreenChanges();
  if (keys_.empty()) return -1;
  // The key leaves the queue before its action runs, so the action may itself add or read keys.
  Key k = std::move(keys_.front());
  keys_.pop_front();
  if (k.action) k.action();
  return k.code;
}

int SimPlatform::QueryDiskSpace(int drive, const char* path, DiskSpace* out) {
  ++disk_queries_;
  // Asked after the query is counted, so a failed query shows in DiskQueries too.
  if (Fault("disk space")) return dos_error::kInvalidDrive;
  int d = drive;
  if (path != nullptr) {
    std::string host;
    int letter = 0;
    if (ResolvePath(drives_, path, &host, &letter) != 0) return dos_error::kInvalidDrive;
    // A path overrides the drive argument: the drive is worked out from the host path it resolves
    // to.
    d = DriveHolding(drives_, host, DrivePrefix(path));
  }
  if (d == 0) d = drives_.current;
  // The scripts are tried in a fixed order: a full DiskSpace, then a capacity, then the list of
  // free bytes, and the host's own figure last.
  auto s = space_.find(d);
  if (s != space_.end()) {
    *out = s->second;
    return 0;
  }
  auto c = capacity_.find(d);
  if (c != capacity_.end()) {
    const uint64_t used = BytesUnder(drives_.drives[d].dir);
    out->total_clusters = c->second;
    // Clusters of one sector of one byte make the cluster counts byte counts. A capacity of 1000
    // with 300 bytes of files leaves 700; with 1200 bytes it gives 0, where the unsigned
    // subtraction would wrap round.
    out->available_clusters = used < c->second ? c->second - used : 0;
    out->sectors_per_cluster = 1;
    out->bytes_per_sector = 1;
    return 0;
  }
  auto f = free_.find(d);
  if (f != free_.end() && !f->second.empty()) {
    uint64_t bytes = f->second.front();
    // The list {500, 0} answers 500, then 0 for each later query.
    if (f->second.size() > 1) f->second.pop_front();
    out->total_clusters = 1ULL << 40;
    out->available_clusters = bytes;
    out->sectors_per_cluster = 1;
    out->bytes_per_sector = 1;
    return 0;
  }
  // The range is tested before d indexes the table.
  if (d < 1 || d > 26 || !drives_.drives[d].present) return dos_error::kInvalidDrive;
  return HostPlatform::QueryDiskSpace(drive, path, out);
}

void* SimPlatform::AllocZeroed(size_t n) {
  // Heap failure is a switch of its own: it does not go through Fault, so allocations do not shift
  // the numbers FailCall uses.
  if (fail_heap_) return nullptr;
  void* block = HostPlatform::AllocZeroed(n);
  if (block != nullptr) live_.insert(block);
  return block;
}

void SimPlatform::Free(void* block) {
  // Forgotten first, so that the destructor does not free the block a second time.
  live_.erase(block);
  HostPlatform::Free(block);
}

void SimPlatform::Exit(int code) {
  EndFiles(code);
  if (terminal_) DosColumnsEnd(&tab_columns_, &out_);
  // The throw stands in for the end of the process: locals on the way up are destroyed and the
  // test goes on. It must not cross a noexcept function, which would terminate.
  throw SimExit{code};
}

bool SimPlatform::Fault(const char* kind) {
  // The count rises before the comparison, so the first call is 1 and a fail_at_ of 0 never
  // matches. With FailCall(3) only the third call since the platform was made fails, and the
  // fourth works again. An override must ask once per call, or later numbers shift. calls_ has no
  // lock, and the AnyThread overrides do not come here.
  if (++calls_ != fail_at_) return false;
  failed_ = kind;
  return true;
}

// The key is the drive's host folder without a closing slash, the form MountPointState looks up.
void SimPlatform::SetMountPoint(char letter, bool mounted) { mounted_[DriveDir(letter)] = mounted; }

int SimPlatform::OpenRead(const char* path) {
  if (!Fault("open")) return HostPlatform::OpenRead(path);
  // A failed open returns handle 0 and leaves its reason in open_error_.
  open_error_ = open_fault_error_;
  return 0;
}

int SimPlatform::CreateTruncate(const char* path) {
  // This returns a handle, so 0 is the failure; CreateExclusive and CreateWithMode return an error
  // code, where 0 is success.
  return Fault("create") ? 0 : HostPlatform::CreateTruncate(path);
}

int SimPlatform::CreateExclusive(const char* path, int* handle) {
  return Fault("create") ? dos_error::kAccessDenied : HostPlatform::CreateExclusive(path, handle);
}

int SimPlatform::CreateWithMode(const char* path, uint32_t mode, int* handle) {
  return Fault("create") ? dos_error::kAccessDenied
                         : HostPlatform::CreateWithMode(path, mode, handle);
}

int SimPlatform::CreateNew(const char* path) {
  return Fault("create") ? dos_error::kAccessDenied : HostPlatform::CreateNew(path);
}

int SimPlatform::OpenStream(const char* path) {
  if (Fault("open")) {
    open_error_ = open_fault_error_;
    return 0;
  }
  if (path != nullptr) return HostPlatform::OpenStream(path);
  // Set beforehand for the case of no scripted input, which then fails as file not found;
  // otherwise HostOpenRead is given the variable for its own error.
  open_error_ = dos_error::kFileNotFound;
  return input_path_.empty() ? 0 : AdoptStream(HostOpenRead(input_path_, &open_error_));
}

int SimPlatform::OpenInPlace(const char* path, int* handle) {
  return Fault("open") ? open_fault_error_ : HostPlatform::OpenInPlace(path, handle);
}

int SimPlatform::CutToLength(int handle, uint64_t length) {
  return Fault("cut") ? -1 : HostPlatform::CutToLength(handle, length);
}

void SimPlatform::CountTraffic(int handle, int64_t read, int64_t written) {
  struct stat st;
  // A failed call (-1) or one that moved nothing makes no entry; cast to unsigned, -1 would become
  // a huge count.
  if ((read <= 0 && written <= 0) || fstat(handle, &st) != 0) return;
  FileTraffic& t = traffic_[{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}];
  if (read > 0) t.read += static_cast<uint64_t>(read);
  if (written > 0) t.written += static_cast<uint64_t>(written);
}

SimPlatform::FileTraffic SimPlatform::TrafficOf(const std::string& host_path) const {
  struct stat st;
  // stat follows links, so a link's name gives the traffic of its target. A name that is gone
  // reports zeros, even if its bytes were counted.
  if (stat(host_path.c_str(), &st) != 0) return FileTraffic();
  const auto it =
      traffic_.find({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
  return it == traffic_.end() ? FileTraffic() : it->second;
}

int64_t SimPlatform::ReadHandle(int handle, void* buffer, size_t n) {
  if (Fault("read")) {
    // The host stream saw nothing of this made-up failure, so it is marked as failed here.
    if (IsStream(handle)) NoteStreamFailed(handle);
    return -1;
  }
  const int64_t got = HostPlatform::ReadHandle(handle, buffer, n);
  CountTraffic(handle, got, 0);
  FlipAtEnd(handle, buffer, got);
  return got;
}

void SimPlatform::FlipAtEnd(int handle, void* buffer, int64_t got) {
  std::lock_guard<std::mutex> hold(flip_lock_);
  if (got <= 0 || flipping_.count(handle) == 0) return;
  struct stat st;
  // Seeking by 0 only asks for the position. A file of 10 bytes read in fours stands at 4, 8 and
  // 10, so the third read, of 2 bytes, has its buffer[1] changed.
  if (fstat(handle, &st) == 0 && lseek(handle, 0, SEEK_CUR) == st.st_size) {
    // Flipping one bit makes the byte differ from the true one whatever its value. Only the
    // caller's buffer changes, not the file, and the erase below limits it to one read.
    static_cast<uint8_t*>(buffer)[got - 1] ^= 0x01;
    flipping_.erase(handle);
  }
}

// Not counted: the traffic is this thread's.
int64_t SimPlatform::ReadAnyThread(int handle, void* buffer, size_t n) {
  const int64_t got = HostPlatform::ReadAnyThread(handle, buffer, n);
  FlipAtEnd(handle, buffer, got);
  return got;
}

int64_t SimPlatform::WriteHandle(int handle, const void* buffer, size_t n) {
  if (Fault("write")) return -1;
  const int64_t put = HostPlatform::WriteHandle(handle, buffer, n);
  CountTraffic(handle, 0, put);
  return put;
}

int64_t SimPlatform::WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) {
  if (Fault("write")) return -1;
  const int64_t put = HostPlatform::WriteAt(handle, buffer, n, offset);
  CountTraffic(handle, 0, put);
  return put;
}

// Never failed on purpose, as it never was: only counted.
int64_t SimPlatform::ReadAt(int handle, void* buffer, size_t n, uint64_t offset) {
  const int64_t got = HostPlatform::ReadAt(handle, buffer, n, offset);
  CountTraffic(handle, got, 0);
  return got;
}

int64_t SimPlatform::SeekBy(int handle, int64_t delta) {
  return Fault("seek") ? -1 : HostPlatform::SeekBy(handle, delta);
}

int64_t SimPlatform::CopyHandles(int from, int to, size_t n) {
  if (Fault("copy")) return -1;
  const int64_t moved = HostPlatform::CopyHandles(from, to, n);
  // The same bytes count as read from one file and written to the other; a failed copy is dropped
  // by CountTraffic.
  CountTraffic(from, moved, 0);
  CountTraffic(to, 0, moved);
  return moved;
}

int SimPlatform::ReserveScratch(int handle, uint64_t offset, uint64_t n) {
  return Fault("scratch room") ? -1 : HostPlatform::ReserveScratch(handle, offset, n);
}

int SimPlatform::ScratchSpace(uint64_t* free_bytes) {
  // Asked before the scripted figure, so the call is counted and can fail even when SetScratchFree
  // was used.
  if (Fault("scratch space")) return dos_error::kGeneralFailure;
  if (!scratch_set_) return HostPlatform::ScratchSpace(free_bytes);
  *free_bytes = scratch_free_;
  return 0;
}

void SimPlatform::ReserveSpace(int handle, uint64_t offset, uint64_t n) {
  if (!Fault("reserve")) HostPlatform::ReserveSpace(handle, offset, n);
}

void SimPlatform::ReleaseUnused(int handle) {
  if (!Fault("release")) HostPlatform::ReleaseUnused(handle);
}

int SimPlatform::CloseHandle(int handle) {
  {
    std::lock_guard<std::mutex> hold(flip_lock_);
    // Done before the close, because the system may give the same number to the next file opened,
    // which would then read flipped.
    flipping_.erase(handle);
  }
  const bool fail = Fault("close");
  const int rc = HostPlatform::CloseHandle(handle);  // a failed close still closes
  return fail ? -1 : rc;
}

int SimPlatform::SyncHandle(int handle) {
  return Fault("flush") ? -1 : HostPlatform::SyncHandle(handle);
}

int SimPlatform::DropCachedPages(int handle) {
  // A fault leaves the pages cached, and neither kind of failure uses up a flip: only a real drop
  // is counted.
  if (Fault("flush") || HostPlatform::DropCachedPages(handle) != 0) return -1;
  CountReadBack(handle);
  return 0;
}

int SimPlatform::DropCachedPagesAnyThread(int handle) {
  if (HostPlatform::DropCachedPagesAnyThread(handle) != 0) return -1;
  CountReadBack(handle);
  return 0;
}

void SimPlatform::CountReadBack(int handle) {
  std::lock_guard<std::mutex> hold(flip_lock_);
  // FlipOnReadBack(2, 1) lets the first read-back pass, marks the second and third, and leaves the
  // fourth alone.
  if (flips_after_ > 0) {
    --flips_after_;
  } else if (flips_left_ > 0) {
    --flips_left_;
    flipping_.insert(handle);
  }
}

int SimPlatform::HandleHasName(int handle) {
  return Fault("name check") ? -1 : HostPlatform::HandleHasName(handle);
}

int SimPlatform::GetHandleTime(int handle, uint16_t* time, uint16_t* date) {
  // On a fault the host is not asked, so *time and *date keep what they held.
  return Fault("get time") ? dos_error::kAccessDenied
                           : HostPlatform::GetHandleTime(handle, time, date);
}

int SimPlatform::SetHandleTime(int handle, uint16_t time, uint16_t date) {
  return Fault("set time") ? dos_error::kAccessDenied
                           : HostPlatform::SetHandleTime(handle, time, date);
}

int SimPlatform::GetAttributes(const char* path, uint16_t* attributes) {
  return Fault("get attributes") ? dos_error::kAccessDenied
                                 : HostPlatform::GetAttributes(path, attributes);
}

int SimPlatform::SetAttributes(const char* path, uint16_t attributes) {
  return Fault("set attributes") ? dos_error::kAccessDenied
                                 : HostPlatform::SetAttributes(path, attributes);
}

int SimPlatform::Delete(const char* path) {
  return Fault("delete") ? dos_error::kAccessDenied : HostPlatform::Delete(path);
}

bool SimPlatform::NameTaken(const char* path) {
  // The caller cannot tell this failure from a free name.
  return Fault("name probe") ? false : HostPlatform::NameTaken(path);
}

int SimPlatform::GetFileStamp(const char* path, FileStamp* out) {
  return Fault("get stamp") ? dos_error::kAccessDenied : HostPlatform::GetFileStamp(path, out);
}

int SimPlatform::SetFileStamp(const char* path, const FileStamp& stamp) {
  return Fault("set stamp") ? dos_error::kAccessDenied : HostPlatform::SetFileStamp(path, stamp);
}

int SimPlatform::Rename(const char* from, const char* to) {
  // A fault comes before anything moves, so both names stay as they were.
  return Fault("rename") ? dos_error::kAccessDenied : HostPlatform::Rename(from, to);
}

int SimPlatform::SyncFileOf(const char* path) {
  return Fault("flush info") ? -1 : HostPlatform::SyncFileOf(path);
}

int SimPlatform::SyncFolderOf(const char* path) {
  return Fault("flush folder") ? -1 : HostPlatform::SyncFolderOf(path);
}

int SimPlatform::FindFirst(const char* pattern, uint8_t mask, FindData* out) {
  // The failure looks the same as a pattern that matches nothing.
  return Fault("find") ? dos_error::kFileNotFound : HostPlatform::FindFirst(pattern, mask, out);
}

bool SimPlatform::IsFolder(const char* path) {
  return Fault("folder check") ? false : HostPlatform::IsFolder(path);
}

int SimPlatform::MountPointState(const char* path) {
  if (Fault("mount check")) return -1;
  // Closing slashes are cut so that a drive's top folder matches its key in mounted_; a lone "/"
  // is kept. Folders below it do not match and get the host's answer.
  std::string host = HostPath(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  auto m = mounted_.find(host);
  if (m != mounted_.end()) return m->second ? 1 : 0;
  return HostPlatform::MountPointState(path);
}

int RunToExit(const std::function<void()>& f) {
  try {
    f();
  } catch (const SimExit& e) {
    // Only SimExit is caught; other exceptions pass on to the test. An exit with code -1 would
    // look like a plain return.
    return e.code;
  }
  return -1;
}

}  // namespace karv
