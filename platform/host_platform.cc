#include "platform/host_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/host_errors.h"
#include "platform/host_files.h"
#include "platform/key_reader.h"
#include "platform/reserved_files.h"
#include "platform/terminal.h"

namespace karv {
namespace {

alignas(64) uint8_t g_vram[kVramBytes];

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

std::string Parent(const std::string& p) {
  size_t s = p.find_last_of('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  return p.substr(0, s);
}

// Bytes of the files below dir, for drives whose capacity is capped.
uint64_t BytesUnder(const std::string& dir, int depth) {
  uint64_t total = 0;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr || depth > 64) {
    if (d) closedir(d);
    return 0;
  }
  while (struct dirent* e = readdir(d)) {
    if (IsDotName(e->d_name)) continue;
    std::string p = dir + (dir == "/" ? "" : "/") + e->d_name;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      total += BytesUnder(p, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      total += static_cast<uint64_t>(st.st_blocks) * 512 > static_cast<uint64_t>(st.st_size)
                   ? static_cast<uint64_t>(st.st_size)
                   : static_cast<uint64_t>(st.st_blocks) * 512;
    }
  }
  closedir(d);
  return total;
}

// Case-sensitive DOS-style match; "*.*" matches every name.
bool PatternMatches(const std::string& pattern, const char* name) {
  if (pattern == "*.*" || pattern == "*") return true;
  return fnmatch(pattern.c_str(), name, FNM_PERIOD) == 0;
}

}  // namespace

HostPlatform::HostPlatform() = default;

HostPlatform::~HostPlatform() { FlushOut(); }

namespace {

// The locale the environment names for characters: LC_ALL, else LC_CTYPE,
// else LANG, the first one set; whether it names UTF-8.
bool LocaleNameSaysUtf8() {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(var);
    if (name != nullptr && *name != '\0') break;
    name = nullptr;
  }
  if (name == nullptr) return false;
  std::string lower;
  for (const char* c = name; *c != '\0'; ++c) {
    lower += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

bool HostPlatform::Init(std::string* error) {
  // A file must never get descriptor 0, 1 or 2: keep them open.
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      int n = open("/dev/null", O_RDWR);
      if (n >= 0 && n != fd) {
        dup2(n, fd);
        close(n);
      }
    }
  }
  signal(SIGPIPE, SIG_IGN);
  // A write past a file-size limit then fails (EFBIG) and is reported as a
  // failed write, instead of the signal ending the run without a word.
  signal(SIGXFSZ, SIG_IGN);
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* cs = nl_langinfo(CODESET);
    utf8_ = cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
  } else {
    // A locale the machine does not have (LANG=ja_JP.UTF-8 over ssh, in a
    // container): its name still says what the terminal wants.
    utf8_ = LocaleNameSaysUtf8();
  }
  std::setlocale(LC_CTYPE, "C");
  // Any length; a folder removed under the run leaves it unknown (""), and
  // relative paths then go to the system as they are.
  std::string here;
  if (char* cwd = getcwd(nullptr, 0)) {
    here = cwd;
    std::free(cwd);
  }
  if (!BuildDriveTable(std::getenv("KARV_DRIVES"), here, &drives_, error)) return false;
  keys_.terminal = EnableRawMode();
  out_.SetIsTerminal(isatty(STDOUT_FILENO) != 0);
  out_.RestartClock();
  return true;
}

void HostPlatform::SetDriveTable(const DriveTable& table) { drives_ = table; }

std::string HostPlatform::HostPath(const char* path) {
  std::string host;
  int drive = 0;
  if (ResolvePath(drives_, path, &host, &drive) != 0) return std::string();
  return host;
}

void HostPlatform::WriteOut(const char* bytes, size_t n) { out_.Write(bytes, n); }

void HostPlatform::FlushOut() { out_.Flush(); }

int HostPlatform::ReadKeyCode() { return ReadHostKey(&keys_, KeyMode::kKeyCode); }

int HostPlatform::ReadTypedByte() { return ReadHostKey(&keys_, KeyMode::kTypedByte); }

int HostPlatform::OpenRead(const char* path) {
  std::string host = HostPath(path);
  return host.empty() ? 0 : HostOpenRead(host);
}

int HostPlatform::CreateTruncate(const char* path) {
  std::string host = HostPath(path);
  return host.empty() ? 0 : HostCreateTruncate(host);
}

int64_t HostPlatform::ReadHandle(int handle, void* buffer, size_t n) {
  return HostRead(handle, buffer, n);
}

int64_t HostPlatform::WriteHandle(int handle, const void* buffer, size_t n) {
  return HostWrite(handle, buffer, n);
}

int64_t HostPlatform::SeekBy(int handle, int64_t delta) { return HostSeekBy(handle, delta); }

int64_t HostPlatform::WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) {
  return HostWriteAt(handle, buffer, n, offset);
}

int64_t HostPlatform::CopyHandles(int from, int to, size_t n) {
  return HostCopy(from, to, n, &copy_ok_);
}

void HostPlatform::ReserveSpace(int handle, uint64_t offset, uint64_t n) {
  HostReserveSpace(handle, offset, n);
}

void HostPlatform::ReleaseUnused(int handle) { HostReleaseUnused(handle); }

int HostPlatform::CloseHandle(int handle) { return HostClose(handle); }

int HostPlatform::GetHandleTime(int handle, uint16_t* time, uint16_t* date) {
  return HostGetFileTime(handle, time, date);
}

int HostPlatform::SetHandleTime(int handle, uint16_t time, uint16_t date) {
  return HostSetFileTime(handle, time, date);
}

int HostPlatform::GetAttributes(const char* path, uint16_t* attributes) {
  std::string host = HostPath(path);
  if (host.empty()) return 15;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return DosErrorOf(errno);
  uint16_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a = 0x10;
  } else {
    a = 0x20;
    if ((st.st_mode & S_IWUSR) == 0) a |= 0x01;
  }
  size_t s = host.find_last_of('/');
  const char* base = host.c_str() + (s == std::string::npos ? 0 : s + 1);
  if (base[0] == '.' && !IsDotName(base)) a |= 0x02;
  *attributes = a;
  return 0;
}

int HostPlatform::SetAttributes(const char* path, uint16_t attributes) {
  std::string host = HostPath(path);
  if (host.empty()) return 15;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return DosErrorOf(errno);
  mode_t mode = st.st_mode & 07777;
  if (attributes & 0x01) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (chmod(host.c_str(), mode) != 0) return DosErrorOf(errno);
  return 0;
}

int HostPlatform::CreateNew(const char* path) {
  std::string host = HostPath(path);
  if (host.empty()) return 15;
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return DosErrorOf(errno);
  close(fd);
  return 0;
}

int HostPlatform::Delete(const char* path) {
  std::string host = HostPath(path);
  if (host.empty()) return 15;
  if (unlink(host.c_str()) != 0) return DosErrorOf(errno);
  return 0;
}

void HostPlatform::FindFill(const std::string& host_dir, const std::string& name,
                            bool dot_entry, FindData* out) {
  std::memset(out, 0, sizeof *out);
  std::string full = name == "." ? host_dir : name == ".." ? Parent(host_dir) : host_dir + (host_dir == "/" ? "" : "/") + name;
  struct stat st;
  if (stat(full.c_str(), &st) != 0) {
    out->attributes = 0xFF;  // marks an entry to leave out
    return;
  }
  uint8_t a;
  if (S_ISDIR(st.st_mode)) {
    a = 0x10;
  } else if (S_ISREG(st.st_mode)) {
    a = 0x20;
    if ((st.st_mode & S_IWUSR) == 0) a |= 0x01;
    out->size64 = static_cast<uint64_t>(st.st_size);
    out->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  } else {
    out->attributes = 0xFF;
    return;
  }
  if (!dot_entry && name[0] == '.') a |= 0x02;
  out->attributes = a;
  HostTimeToDos(st.st_mtime, &out->time, &out->date);
  std::snprintf(out->name, sizeof out->name, "%s", name.c_str());
}

int HostPlatform::FindFirst(const char* pattern, uint8_t mask, FindData* out) {
  found_.clear();
  found_next_ = 0;
  std::string host = HostPath(pattern);
  if (host.empty()) return 15;
  size_t s = host.find_last_of('/');
  std::string dir = s == std::string::npos ? "." : (s == 0 ? "/" : host.substr(0, s));
  std::string name = s == std::string::npos ? host : host.substr(s + 1);
  auto wanted = [mask](uint8_t a) {
    // Normal files always match; hidden, system and directories only on request.
    return (a & 0x16 & ~mask) == 0;
  };
  bool wild = name.find_first_of("*?") != std::string::npos;
  if (!wild) {
    FindData fd;
    FindFill(dir, name, false, &fd);
    if (fd.attributes == 0xFF || !wanted(fd.attributes)) return 2;
    found_.push_back(fd);
  } else {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 3;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
      if (IsDotName(e->d_name)) continue;
      names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    // A drive's root has no "." and "..", as on DOS; every other directory does.
    char real[PATH_MAX];
    std::string canon = realpath(dir.c_str(), real) ? real : dir;
    int drive = DriveOfHostPath(drives_, canon);
    bool root = canon == "/" || (drive != 0 && drives_.drives[drive].dir == canon);
    if (!root && (mask & 0x10)) {
      for (const char* dot : {".", ".."}) {
        if (!PatternMatches(name, dot)) continue;
        FindData fd;
        FindFill(canon, dot, true, &fd);
        if (fd.attributes != 0xFF) found_.push_back(fd);
      }
    }
    for (const std::string& n : names) {
      if (!PatternMatches(name, n.c_str())) continue;
      FindData fd;
      FindFill(dir, n, false, &fd);
      if (fd.attributes == 0xFF || !wanted(fd.attributes)) continue;
      found_.push_back(fd);
    }
  }
  return FindNext(out) == 0 ? 0 : 18;
}

int HostPlatform::FindNext(FindData* out) {
  if (found_next_ >= found_.size()) return 18;
  *out = found_[found_next_++];
  return 0;
}

int HostPlatform::SelectDrive(int drive) {
  int count = 0;
  for (int i = 1; i <= 26; ++i) {
    if (drives_.drives[i].present) count = i;
  }
  if (drive >= 1 && drive <= 26 && drives_.drives[drive].present) {
    const DriveEntry& d = drives_.drives[drive];
    std::string host = d.cur.empty() ? d.dir : (d.dir == "/" ? "/" + d.cur : d.dir + "/" + d.cur);
    if (chdir(host.c_str()) == 0) {
      drives_.current = drive;
      drives_.cwd = host;
    }
  }
  return count;
}

int HostPlatform::GetCurrentDir(int drive, char* out, size_t size) {
  if (drive == 0) drive = drives_.current;
  if (drive < 1 || drive > 26 || !drives_.drives[drive].present) return 15;
  std::string s = DosCurrentDir(drives_, drive);
  std::snprintf(out, size, "%s", s.c_str());
  return 0;
}

int HostPlatform::ChangeDir(const char* path) {
  std::string host;
  int drive = 0;
  int rc = ResolvePath(drives_, path, &host, &drive);
  if (rc != 0) return rc;
  char real[PATH_MAX];
  if (realpath(host.c_str(), real) == nullptr) return 3;
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
  std::string canon = real;
  int holder = DrivePrefix(path) != 0 ? drive : DriveOfHostPath(drives_, canon);
  if (holder == 0) holder = drives_.current;
  const DriveEntry& d = drives_.drives[holder];
  std::string root = d.dir;
  bool under = root == "/" || canon == root || canon.compare(0, root.size() + 1, root + "/") == 0;
  if (!under) return 3;  // ".." above a drive's root stays on that drive
  if (holder == drives_.current) {
    if (chdir(real) != 0) return DosErrorOf(errno);
    drives_.cwd = canon;
  }
  DriveEntry& w = drives_.drives[holder];
  w.cur = canon == root ? "" : (root == "/" ? canon.substr(1) : canon.substr(root.size() + 1));
  return 0;
}

int HostPlatform::MakeDir(const char* path) {
  std::string host = HostPath(path);
  if (host.empty()) return 15;
  if (mkdir(host.c_str(), 0777) != 0) return DosErrorOf(errno);
  return 0;
}

int HostPlatform::QueryRemovable(int drive, const char* path, int* removable) {
  int d = drive;
  if (path != nullptr) {
    std::string host;
    if (ResolvePath(drives_, path, &host, &d) != 0) return 15;
    d = DriveHolding(drives_, host, DrivePrefix(path));
    if (d == 0) {
      *removable = 1;  // a host path on no drive is on a fixed disk
      return 0;
    }
  }
  if (d == 0) d = drives_.current;
  if (d < 1 || d > 26 || !drives_.drives[d].present) return 15;
  *removable = drives_.drives[d].removable ? 0 : 1;
  return 0;
}

int HostPlatform::QueryDiskSpace(int drive, const char* path, DiskSpace* out) {
  std::string host;
  int d = drive;
  if (path != nullptr) {
    int letter = 0;
    if (ResolvePath(drives_, path, &host, &letter) != 0) return 15;
    d = DriveHolding(drives_, host, DrivePrefix(path));
  } else {
    if (d == 0) d = drives_.current;
    if (d < 1 || d > 26 || !drives_.drives[d].present) return 15;
    const DriveEntry& e = drives_.drives[d];
    host = e.cur.empty() ? e.dir : (e.dir == "/" ? "/" + e.cur : e.dir + "/" + e.cur);
  }
  // The nearest existing folder on the path is the file system that will hold it.
  std::string probe = host;
  struct statvfs vfs;
  while (statvfs(probe.c_str(), &vfs) != 0) {
    if (probe == "/" || probe == "." || probe.empty()) return 15;
    probe = Parent(probe);
  }
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * unit;
  uint64_t avail = static_cast<uint64_t>(vfs.f_bavail) * unit;
  if (d >= 1 && d <= 26 && drives_.drives[d].present && drives_.drives[d].capped) {
    const DriveEntry& e = drives_.drives[d];
    uint64_t used = BytesUnder(e.dir, 0);
    uint64_t room = e.cap_bytes > used ? e.cap_bytes - used : 0;
    avail = std::min(avail, room);
    total = std::min(total, e.cap_bytes);
  }
  out->total_clusters = total;
  out->available_clusters = avail;
  out->sectors_per_cluster = 1;
  out->bytes_per_sector = 1;
  return 0;
}

bool HostPlatform::SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  std::string ha = HostPath(a), hb = HostPath(b);
  if (ha.empty() || hb.empty()) return false;
  if (stat(ha.c_str(), &sa) != 0 || stat(hb.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Blocks start on a cache line: on some CPUs the kernel copies into and out
// of a buffer that does not at half the speed.
void* HostPlatform::AllocZeroed(size_t n) {
  constexpr size_t kLine = 64;
  const size_t rounded = n == 0 ? kLine : (n + kLine - 1) & ~(kLine - 1);
  if (rounded < n) return nullptr;
  void* block = std::aligned_alloc(kLine, rounded);
  if (block != nullptr) std::memset(block, 0, rounded);
  return block;
}

void HostPlatform::Free(void* block) { std::free(block); }

uint8_t* HostPlatform::Vram() { return g_vram; }

uint32_t HostPlatform::Now() { return static_cast<uint32_t>(::time(nullptr)); }

void HostPlatform::Exit(int code) {
  FlushOut();
  ReleaseWatchedFiles();
  RestoreTerminal();
  // Straight out: an engine may end the run holding its buffer and files,
  // which the process end releases (files give back their blocks set aside).
  std::_Exit(code);
}

}  // namespace karv
