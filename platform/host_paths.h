#ifndef KARV_PLATFORM_HOST_PATHS_H_
#define KARV_PLATFORM_HOST_PATHS_H_

#include <string>

#include "platform/drive_table.h"

namespace karv {

/// Small helpers on host paths ("/"-separated, no trailing "/" but for "/")
/// shared by the DOS view of host folders and drives.

/// The host path a program path names (drive letters resolved); "" when it
/// names a drive that is not in the table.
std::string HostPathOf(const DriveTable& table, const char* path);
/// The folder holding a path: "." for a bare name, "/" for a name in "/".
std::string HostParent(const std::string& path);
/// dir + "/" + name, without doubling the "/" of the root.
std::string JoinHostPath(const std::string& dir, const std::string& name);
/// The host folder of a drive's current directory.
std::string DriveHostDir(const DriveEntry& drive);
/// True for "." and "..".
bool IsDotName(const char* name);

}  // namespace karv

#endif  // KARV_PLATFORM_HOST_PATHS_H_
