/*
 * Works out the DOS drive calls on a DriveTable and the process's real working directory. Paths go
 * through ResolvePath to become host paths, and the drive that holds one then supplies the root,
 * the media override or the size cap. The table's current drive and cwd change together with
 * chdir, and only after it succeeds, because ResolvePath joins relative paths to that cwd. The
 * query calls take the table as const and leave it unchanged.
 */
#include "platform/dos_drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_codes.h"
#include "platform/host_errors.h"
#include "platform/host_paths.h"
#include "platform/removable_sysfs.h"

namespace karv {
namespace {

constexpr int kLastDrive = 26;  // Z:

bool IsPresent(const DriveTable& table, int drive) {
  return drive >= 1 && drive <= kLastDrive && table.drives[drive].present;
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
    std::string p = JoinHostPath(dir, e->d_name);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      total += BytesUnder(p, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      // The smaller of length and allocated space counts: a 100-byte file holding 8 blocks (4096
      // bytes) adds 100, a sparse 1 GiB file with 8 blocks adds 4096.
      total += static_cast<uint64_t>(st.st_blocks) * 512 > static_cast<uint64_t>(st.st_size)
                   ? static_cast<uint64_t>(st.st_size)
                   : static_cast<uint64_t>(st.st_blocks) * 512;
    }
  }
  closedir(d);
  return total;
}

}  // namespace

int DosSelectDrive(DriveTable* table, int drive) {
  int count = 0;
  for (int i = 1; i <= kLastDrive; ++i) {
    // The last present drive wins, so gaps count too: with only A: and C: present the result is 3.
    if (table->drives[i].present) count = i;
  }
  if (IsPresent(*table, drive)) {
    std::string host = DriveHostDir(table->drives[drive]);
    if (chdir(host.c_str()) == 0) {
      table->current = drive;
      table->cwd = host;
    }
  }
  return count;
}

int DosGetCurrentDir(const DriveTable& table, int drive, char* out, size_t size) {
  if (drive == 0) drive = table.current;
  if (!IsPresent(table, drive)) return dos_error::kInvalidDrive;
  std::string s = DosCurrentDir(table, drive);
  std::snprintf(out, size, "%s", s.c_str());
  return 0;
}

int DosChangeDir(DriveTable* table, const char* path) {
  std::string host;
  int drive = 0;
  int rc = ResolvePath(*table, path, &host, &drive);
  if (rc != 0) return rc;
  char real[PATH_MAX];
  if (realpath(host.c_str(), real) == nullptr) return dos_error::kPathNotFound;
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return dos_error::kPathNotFound;
  std::string canon = real;
  // A letter in the path fixes the drive, even where another drive's folder lies deeper.
  int holder = DrivePrefix(path) != 0 ? drive : DriveOfHostPath(*table, canon);
  if (holder == 0) holder = table->current;
  const DriveEntry& d = table->drives[holder];
  std::string root = d.dir;
  // The added "/" keeps a root of /srv/a from accepting /srv/ab.
  bool under = root == "/" || canon == root || canon.compare(0, root.size() + 1, root + "/") == 0;
  if (!under) return dos_error::kPathNotFound;  // ".." above a drive's root stays on that drive
  // Only the current drive moves the process; for another drive just its cur is stored, which
  // ResolvePath uses for relative paths with that letter.
  if (holder == table->current) {
    if (chdir(real) != 0) return DosErrorOf(errno);
    table->cwd = canon;
  }
  DriveEntry& w = table->drives[holder];
  // Kept relative to the root, without a leading slash: root /srv/a and folder /srv/a/x/y give
  // "x/y".
  w.cur = canon == root ? "" : (root == "/" ? canon.substr(1) : canon.substr(root.size() + 1));
  return 0;
}

int DosQueryRemovable(const DriveTable& table, int drive, const char* path, int* removable) {
  int d = drive;
  std::string host;
  if (path != nullptr) {
    if (ResolvePath(table, path, &host, &d) != 0) return dos_error::kInvalidDrive;
    d = DriveHolding(table, host, DrivePrefix(path));
  } else {
    if (d == 0) d = table.current;
    if (!IsPresent(table, d)) return dos_error::kInvalidDrive;
    host = table.drives[d].dir;
  }
  // A drive said removable or fixed decides for all it holds; otherwise the
  // path's own file system does (with A: = "/" every path is on A:).
  if (d != 0 && table.drives[d].removable) {
    *removable = 0;
  } else if (d != 0 && table.drives[d].fixed) {
    *removable = 1;
  } else {
    *removable = PathIsOnRemovableDevice(table.sysfs_root, host.c_str()) ? 0 : 1;
  }
  return 0;
}

int DosQueryDiskSpace(const DriveTable& table, int drive, const char* path, DiskSpace* out) {
  std::string host;
  int d = drive;
  if (path != nullptr) {
    int letter = 0;
    if (ResolvePath(table, path, &host, &letter) != 0) return dos_error::kInvalidDrive;
    d = DriveHolding(table, host, DrivePrefix(path));
  } else {
    if (d == 0) d = table.current;
    if (!IsPresent(table, d)) return dos_error::kInvalidDrive;
    host = DriveHostDir(table.drives[d]);
  }
  // The nearest existing folder on the path is the file system that will hold it.
  std::string probe = host;
  struct statvfs vfs;
  while (statvfs(probe.c_str(), &vfs) != 0) {
    // Without this stop the climb would never end if even the topmost folder fails.
    if (probe == "/" || probe == "." || probe.empty()) return dos_error::kInvalidDrive;
    probe = HostParent(probe);
  }
  // f_blocks and f_bavail are counted in f_frsize units; f_bsize stands in when that is 0.
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * unit;
  uint64_t avail = static_cast<uint64_t>(vfs.f_bavail) * unit;
  if (IsPresent(table, d) && table.drives[d].capped) {
    const DriveEntry& e = table.drives[d];
    uint64_t used = BytesUnder(e.dir, 0);
    // The subtraction is unsigned, so a folder already over its cap must give 0 here instead of
    // wrapping to a huge number.
    uint64_t room = e.cap_bytes > used ? e.cap_bytes - used : 0;
    avail = std::min(avail, room);
    total = std::min(total, e.cap_bytes);
  }
  // With one-byte sectors and one sector per cluster, the cluster counts are plain bytes, and a
  // cap need not be rounded.
  out->total_clusters = total;
  out->available_clusters = avail;
  out->sectors_per_cluster = 1;
  out->bytes_per_sector = 1;
  return 0;
}

}  // namespace karv
