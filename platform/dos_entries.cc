/*
 * Turns program paths into host paths and runs host file calls on them, giving back DOS error
 * numbers and attributes. Each path call resolves through the drive table first, and an empty
 * result becomes the invalid-drive error. A search does its disk work in DosFindFirst, which
 * stores the filled entries in the DosSearch; DosFindNext then only walks that list. Files made or
 * deleted later therefore don't alter a running search.
 */
#include "platform/dos_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos_codes.h"
#include "platform/dos_time.h"
#include "platform/host_errors.h"
#include "platform/host_paths.h"

namespace karv {
namespace {

// Marks an entry to leave out of a search (no attribute byte has every bit).
constexpr uint8_t kLeftOut = 0xFF;

// Case-sensitive DOS-style match; "*.*" matches every name.
bool PatternMatches(const std::string& pattern, const char* name) {
  // fnmatch alone would need a dot in the name for "*.*", so "README" would be missed. This
  // shortcut also lets names with a leading dot through, leaving the mask to decide on them.
  if (pattern == "*.*" || pattern == "*") return true;
  // FNM_PERIOD makes a leading dot match only a literal dot: "*.txt" passes over ".a.txt", while
  // ".*" finds it.
  return fnmatch(pattern.c_str(), name, FNM_PERIOD) == 0;
}

// Stats one name and fills *out from it. A failed stat, or anything but a folder or regular file,
// is reported only through kLeftOut, so callers must test attributes before using the rest.
void FindFill(const std::string& host_dir, const std::string& name, bool dot_entry, FindData* out) {
  std::memset(out, 0, sizeof *out);
  std::string full = name == "."    ? host_dir
                     : name == ".." ? HostParent(host_dir)
                                    : JoinHostPath(host_dir, name);
  struct stat st;
  if (stat(full.c_str(), &st) != 0) {
    out->attributes = kLeftOut;
    return;
  }
  uint8_t a;
  if (S_ISDIR(st.st_mode)) {
    a = dos_attr::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    a = dos_attr::kArchive;
    if ((st.st_mode & S_IWUSR) == 0) a |= dos_attr::kReadOnly;
    out->size64 = static_cast<uint64_t>(st.st_size);
    // The 32-bit size saturates instead of wrapping: a 5 GiB file shows 0xFFFFFFFF here and its
    // exact length in size64.
    out->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  } else {
    out->attributes = kLeftOut;
    return;
  }
  // dot_entry keeps the "." and ".." of a listing from being marked hidden.
  if (!dot_entry && name[0] == '.') a |= dos_attr::kHidden;
  out->attributes = a;
  HostTimeToDos(st.st_mtime, &out->time, &out->date);
  std::snprintf(out->name, sizeof out->name, "%s", name.c_str());
}

}  // namespace

int DosGetAttributes(const DriveTable& table, const char* path, uint16_t* attributes) {
  std::string host = HostPathOf(table, path);
  if (host.empty()) return dos_error::kInvalidDrive;
  struct stat st;
  // stat follows symlinks, so the attributes are those of the target, while the hidden bit below
  // comes from the name in the path.
  if (stat(host.c_str(), &st) != 0) return DosErrorOf(errno);
  uint16_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a = dos_attr::kDirectory;
  } else {
    a = dos_attr::kArchive;
    if ((st.st_mode & S_IWUSR) == 0) a |= dos_attr::kReadOnly;
  }
  size_t s = host.find_last_of('/');
  const char* base = host.c_str() + (s == std::string::npos ? 0 : s + 1);
  if (base[0] == '.' && !IsDotName(base)) a |= dos_attr::kHidden;
  *attributes = a;
  return 0;
}

int DosSetAttributes(const DriveTable& table, const char* path, uint16_t attributes) {
  std::string host = HostPathOf(table, path);
  if (host.empty()) return dos_error::kInvalidDrive;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return DosErrorOf(errno);
  // Keeps the permission and set-id bits but drops the file type, which chmod doesn't take.
  mode_t mode = st.st_mode & 07777;
  if (attributes & dos_attr::kReadOnly) {
    // Mode 0664 becomes 0444; clearing the bit later gives 0644, as the group's write permission
    // isn't remembered.
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (chmod(host.c_str(), mode) != 0) return DosErrorOf(errno);
  return 0;
}

int DosCreateNew(const DriveTable& table, const char* path) {
  std::string host = HostPathOf(table, path);
  if (host.empty()) return dos_error::kInvalidDrive;
  // O_EXCL makes the existence test and the creation one step, so an existing file is never opened
  // or truncated.
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return DosErrorOf(errno);
  close(fd);
  return 0;
}

int DosDelete(const DriveTable& table, const char* path) {
  std::string host = HostPathOf(table, path);
  if (host.empty()) return dos_error::kInvalidDrive;
  // unlink removes a symlink itself, not the file it leads to.
  if (unlink(host.c_str()) != 0) return DosErrorOf(errno);
  return 0;
}

int DosMakeDir(const DriveTable& table, const char* path) {
  std::string host = HostPathOf(table, path);
  if (host.empty()) return dos_error::kInvalidDrive;
  if (mkdir(host.c_str(), 0777) != 0) return DosErrorOf(errno);
  return 0;
}

bool SameHostFile(const DriveTable& table, const char* a, const char* b) {
  struct stat sa, sb;
  std::string ha = HostPathOf(table, a), hb = HostPathOf(table, b);
  if (ha.empty() || hb.empty()) return false;
  if (stat(ha.c_str(), &sa) != 0 || stat(hb.c_str(), &sb) != 0) return false;
  // Device and inode together identify a file, so hard links, symlinks and different spellings
  // compare equal. A path that can't be resolved or statted gives false above.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int DosFindFirst(const DriveTable& table, DosSearch* search, const char* pattern, uint8_t mask,
                 FindData* out) {
  // Cleared before anything can fail, so after a failed start DosFindNext reports no more files
  // rather than entries of an earlier search.
  search->found.clear();
  search->next = 0;
  std::string host = HostPathOf(table, pattern);
  if (host.empty()) return dos_error::kInvalidDrive;
  size_t s = host.find_last_of('/');
  std::string dir = s == std::string::npos ? "." : (s == 0 ? "/" : host.substr(0, s));
  std::string name = s == std::string::npos ? host : host.substr(s + 1);
  auto wanted = [mask](uint8_t a) {
    // Normal files always match; hidden, system and directories only on request.
    constexpr uint8_t kOnRequest = dos_attr::kHidden | dos_attr::kSystem | dos_attr::kDirectory;
    // What remains is an on-request bit the mask lacks, so a hidden file fails without kHidden in
    // the mask. Archive and read-only bits never exclude an entry.
    return (a & kOnRequest & ~mask) == 0;
  };
  bool wild = name.find_first_of("*?") != std::string::npos;
  if (!wild) {
    FindData fd;
    FindFill(dir, name, false, &fd);
    // An exact name that is missing or masked out gives file-not-found, whereas a wildcard without
    // matches ends in no-more-files.
    if (fd.attributes == kLeftOut || !wanted(fd.attributes)) return dos_error::kFileNotFound;
    search->found.push_back(fd);
  } else {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return dos_error::kPathNotFound;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
      if (IsDotName(e->d_name)) continue;
      names.push_back(e->d_name);
    }
    closedir(d);
    // readdir promises no order; sorting makes results repeatable.
    std::sort(names.begin(), names.end());
    // A drive's root has no "." and "..", as on DOS; every other directory does.
    char real[PATH_MAX];
    // Resolving symlinks lets a link to a drive's folder be recognised as that root, and gives
    // ".." the real parent. If it fails, the spelled folder is used.
    std::string canon = realpath(dir.c_str(), real) ? real : dir;
    int drive = DriveOfHostPath(table, canon);
    bool root = canon == "/" || (drive != 0 && table.drives[drive].dir == canon);
    if (!root && (mask & dos_attr::kDirectory)) {
      // These go in ahead of the sorted names. The mask was already checked for folders, so wanted
      // isn't asked.
      for (const char* dot : {".", ".."}) {
        if (!PatternMatches(name, dot)) continue;
        FindData fd;
        FindFill(canon, dot, true, &fd);
        if (fd.attributes != kLeftOut) search->found.push_back(fd);
      }
    }
    for (const std::string& n : names) {
      if (!PatternMatches(name, n.c_str())) continue;
      FindData fd;
      FindFill(dir, n, false, &fd);
      if (fd.attributes == kLeftOut || !wanted(fd.attributes)) continue;
      search->found.push_back(fd);
    }
  }
  // Hands out the first entry through DosFindNext, so the next call continues with the second.
  return DosFindNext(search, out) == 0 ? 0 : dos_error::kNoMoreFiles;
}

int DosFindNext(DosSearch* search, FindData* out) {
  // At the end *out is left untouched, and further calls keep giving the same error.
  if (search->next >= search->found.size()) return dos_error::kNoMoreFiles;
  *out = search->found[search->next++];
  return 0;
}

}  // namespace karv
