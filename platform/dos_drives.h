#ifndef KARV_PLATFORM_DOS_DRIVES_H_
#define KARV_PLATFORM_DOS_DRIVES_H_

#include <cstddef>

#include "platform/drive_table.h"
#include "platform/platform.h"

namespace karv {

/// The drive calls of Platform over a drive table and the host's working
/// directory: the current drive is the one the process works in, each drive
/// keeps its own current folder, and no ".." leads above a drive's root.
/// Space is the file system's, in bytes; a drive with a size cap reports
/// no more than the cap less the bytes of the files below its folder.
/// Results are 0 or a DOS error number.

/// Makes a drive current when it is present and its folder can be entered;
/// returns the highest drive number present.
int DosSelectDrive(DriveTable* table, int drive);
int DosGetCurrentDir(const DriveTable& table, int drive, char* out, size_t size);
int DosChangeDir(DriveTable* table, const char* path);
/// 0 removable or 1 fixed. A drive given ",removable" or ",fixed" decides
/// for every path it holds; otherwise the block device of the path's own
/// file system (of the drive's folder when no path is given) decides, as
/// table.sysfs_root describes it, also for a host path on no drive.
int DosQueryRemovable(const DriveTable& table, int drive, const char* path, int* removable);
int DosQueryDiskSpace(const DriveTable& table, int drive, const char* path, DiskSpace* out);

}  // namespace karv

#endif  // KARV_PLATFORM_DOS_DRIVES_H_
