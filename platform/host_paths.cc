/*
 * Works on host paths as plain strings. Only HostPathOf needs the drive table, and it turns a
 * failed lookup into an empty string that callers test for.
 */
#include "platform/host_paths.h"

#include <cstring>

namespace karv {

std::string HostPathOf(const DriveTable& table, const char* path) {
  std::string host;
  int drive = 0;
  if (ResolvePath(table, path, &host, &drive) != 0) return std::string();
  return host;
}

std::string HostParent(const std::string& path) {
  size_t s = path.find_last_of('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  // For "/a/b" the last slash is at 2, so the result is "/a".
  return path.substr(0, s);
}

std::string JoinHostPath(const std::string& dir, const std::string& name) {
  return dir + (dir == "/" ? "" : "/") + name;
}

std::string DriveHostDir(const DriveEntry& drive) {
  return drive.cur.empty() ? drive.dir : JoinHostPath(drive.dir, drive.cur);
}

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace karv
