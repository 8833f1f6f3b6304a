#include "platform/removable_sysfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace karv {

const char kSysfsRoot[] = "/sys";

namespace {

// The first bytes of a small attribute file; false when it cannot be read.
bool ReadAttribute(const std::string& path, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[16];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n < 0) return false;
  text->assign(buf, static_cast<size_t>(n));
  return true;
}

// The attribute's value without the line feed the kernel ends it with.
bool AttributeIs(const std::string& path, const char* value) {
  std::string text;
  if (!ReadAttribute(path, &text)) return false;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text == value;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Parent(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

std::string LastComponent(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  return slash == std::string::npos ? dir : dir.substr(slash + 1);
}

}  // namespace

bool DeviceIsRemovable(const std::string& sysfs_root, unsigned major, unsigned minor) {
  const std::string link =
      sysfs_root + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  char resolved[PATH_MAX];
  if (realpath(link.c_str(), resolved) == nullptr) return false;
  std::string disk = resolved;
  // A partition has no flag of its own; its disk is the folder above it.
  if (Exists(disk + "/partition")) disk = Parent(disk);
  if (AttributeIs(disk + "/removable", "1")) return true;
  // The MMC block driver never sets the flag, though an SD card comes out
  // of its slot as a stick does; eMMC (type "MMC") is soldered in.
  return LastComponent(disk).compare(0, 6, "mmcblk") == 0 &&
         AttributeIs(disk + "/device/type", "SD");
}

bool PathIsOnRemovableDevice(const std::string& sysfs_root, const char* host_path) {
  std::string path = host_path != nullptr && *host_path != '\0' ? host_path : ".";
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
      return DeviceIsRemovable(sysfs_root, major(st.st_dev), minor(st.st_dev));
    if ((errno != ENOENT && errno != ENOTDIR) || path == "/" || path == ".") return false;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
      path = ".";
    } else {
      path = slash == 0 ? "/" : path.substr(0, slash);
    }
  }
}

}  // namespace karv
