#ifndef KARV_PLATFORM_DRIVE_TABLE_H_
#define KARV_PLATFORM_DRIVE_TABLE_H_

#include <cstdint>
#include <string>

namespace karv {

/// One drive letter mapped onto a host directory.
struct DriveEntry {
  bool present = false;
  std::string dir;         ///< canonical host directory, no trailing "/" ("/" for root)
  bool removable = false;  ///< ",removable": the change-media prompts apply
  bool fixed = false;      ///< ",fixed"; with neither, sysfs decides for each path
  bool capped = false;
  uint64_t cap_bytes = 0;  ///< capacity when capped (size=N kilobytes)
  std::string cur;         ///< current directory below dir, "/"-separated, "" at root
};

/// The host's drive letters: A: is "/" unless KARV_DRIVES says otherwise.
struct DriveTable {
  DriveEntry drives[27];  ///< index 1 = A ... 26 = Z
  int current = 1;
  std::string cwd;  ///< the process's working directory (host form)
  /// Where the kernel's block devices are described (removable_sysfs.h);
  /// tests give a small fake tree.
  std::string sysfs_root = "/sys";
};

/// Builds the table from a KARV_DRIVES text (null or empty: A: = "/") and
/// the working directory. Entries "X=DIR[,removable|,fixed][,size=N]"
/// separated by ";". Returns false with a one-line reason in *error for a
/// malformed text (removable and fixed at once among them, and a letter
/// given twice, in either case).
bool BuildDriveTable(const char* setting, const std::string& cwd, DriveTable* table,
                     std::string* error);

/// Drive letter prefix of a path ("B:..."): 1-26, or 0 when there is none.
int DrivePrefix(const char* path);

/// Where a path lies: the host path and its drive: the letter it names, or
/// for a host path the drive whose directory is the longest prefix of its
/// spelling (0 when none); DriveHolding says which drive really holds it.
/// A relative host path stays relative when the working directory is
/// unknown or too deep to name. Returns 0, or 15 for a drive letter that is
/// not in the table.
int ResolvePath(const DriveTable& table, const char* path, std::string* host, int* drive);

/// The drive whose directory is the longest prefix of a host path, or 0.
int DriveOfHostPath(const DriveTable& table, const std::string& host);

/// The drive whose directory really holds a host path (symlinks and ".."
/// resolved), or 0. Its removable kind and size cap are the path's, however
/// the path was spelled and through whichever drive letter it came.
/// When two letters share that folder, the path's own letter (0: none) wins.
int DriveHolding(const DriveTable& table, const std::string& host, int letter = 0);

/// The DOS-form full path "X:\a\b" of a drive's current directory.
std::string DosCurrentDir(const DriveTable& table, int drive);

}  // namespace karv

#endif  // KARV_PLATFORM_DRIVE_TABLE_H_
