#ifndef KARV_PLATFORM_REMOVABLE_SYSFS_H_
#define KARV_PLATFORM_REMOVABLE_SYSFS_H_

#include <string>

namespace karv {

/// Whether a host path lies on a removable block device, as the kernel's
/// sysfs tells it: <root>/dev/block/MAJ:MIN leads to the device's folder; a
/// partition (it has a "partition" file) asks its parent disk. The disk is
/// removable when its "removable" flag reads "1", or when it is an SD card
/// on an MMC host ("mmcblk*" with device/type "SD"), which the kernel never
/// flags. Device-mapper and loop devices count by their own flag. Anything
/// missing, unreadable or not exactly "1" counts as fixed. Reads only.

/// The kernel's sysfs root.
extern const char kSysfsRoot[];

/// The device numbered major:minor.
bool DeviceIsRemovable(const std::string& sysfs_root, unsigned major, unsigned minor);

/// The device that holds the file system of host_path, or, while the path
/// does not exist yet, of its nearest existing ancestor ("." for a relative
/// path with none). A path that cannot be looked at counts as fixed.
bool PathIsOnRemovableDevice(const std::string& sysfs_root, const char* host_path);

}  // namespace karv

#endif  // KARV_PLATFORM_REMOVABLE_SYSFS_H_
