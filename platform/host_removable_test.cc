// The host's removable query: a drive's own word first, then the sysfs flag
// of the block device that holds the path asked about.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_codes.h"
#include "platform/host_platform.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

namespace fs = std::filesystem;

// A sysfs of two disks: the one that holds /proc's file system is a USB
// stick (flag 1), the one that holds the given folder a fixed disk (flag 0).
// /proc is always its own file system, so the two never share a device.
std::string FakeSysfs(const std::string& at, const std::string& fixed_folder) {
  const std::string root = at + "/sysfs";
  struct Disk {
    const char* path;
    const char* flag;
    std::string of;
  } disks[] = {
      {"devices/pci0000:00/usb1/1-2/host6/block/sdb", "1\n", "/proc"},
      {"devices/pci0000:00/ata1/host0/block/sda", "0\n", fixed_folder},
  };
  fs::create_directories(root + "/dev/block");
  for (const Disk& d : disks) {
    struct stat st;
    if (stat(d.of.c_str(), &st) != 0) ADD_FAILURE() << d.of;
    fs::create_directories(root + "/" + d.path);
    std::ofstream(root + "/" + d.path + "/removable") << d.flag;
    fs::create_symlink(std::string("../../") + d.path, root + "/dev/block/" +
                                                           std::to_string(major(st.st_dev)) + ":" +
                                                           std::to_string(minor(st.st_dev)));
  }
  return root;
}

int Removable(SimPlatform& sim, int drive, const char* path) {
  int removable = -1;
  EXPECT_EQ(sim.QueryRemovable(drive, path, &removable), 0) << (path ? path : "");
  return removable;
}

TEST(HostRemovable, DrivesWithoutAWordAskTheDeviceOfThePathItself) {
  SimPlatform sim;
  DriveTable& t = sim.Drives();
  t.sysfs_root = FakeSysfs(sim.Root(), sim.Root());
  // A: as without KARV_DRIVES: the host root, neither removable nor fixed.
  t.drives[1].dir = "/";
  t.drives[1].removable = false;
  EXPECT_EQ(Removable(sim, 0, "/proc/version"), 0);  // on the stick
  EXPECT_EQ(Removable(sim, 0, "A:\\proc\\version"), 0);
  EXPECT_EQ(Removable(sim, 0, "/proc/not/yet/made.001"), 0);  // its nearest folder
  EXPECT_EQ(Removable(sim, 0, (sim.Root() + "/x.001").c_str()), 1);
  EXPECT_EQ(Removable(sim, 1, nullptr), 1);  // the drive's own folder, "/"
  // A drive whose folder lies on the stick, asked by its number.
  sim.AddDrive('B');
  t.drives[2].dir = "/proc";
  EXPECT_EQ(Removable(sim, 2, nullptr), 0);
  int removable = -1;
  EXPECT_EQ(sim.QueryRemovable(5, nullptr, &removable), dos_error::kInvalidDrive);
}

TEST(HostRemovable, AWordInKarvDrivesDecidesForItsFolderEitherWay) {
  SimPlatform sim;
  DriveTable& t = sim.Drives();
  t.sysfs_root = FakeSysfs(sim.Root(), sim.Root());
  sim.AddDrive('B', true);  // ",removable" on the fixed disk
  sim.AddDrive('C');
  t.drives[3].dir = "/proc";
  t.drives[3].fixed = true;  // ",fixed" on the stick
  sim.AddDrive('D');
  t.drives[4].dir = "/proc";  // neither: the stick
  EXPECT_EQ(Removable(sim, 2, nullptr), 0);
  EXPECT_EQ(Removable(sim, 0, "B:\\PIECE.001"), 0);
  EXPECT_EQ(Removable(sim, 3, nullptr), 1);
  EXPECT_EQ(Removable(sim, 0, "C:\\version"), 1);
  EXPECT_EQ(Removable(sim, 0, "/proc/version"), 1);  // C: holds it (the lower letter)
  EXPECT_EQ(Removable(sim, 0, "D:\\version"), 0);    // the letter named
  EXPECT_EQ(Removable(sim, 4, nullptr), 0);
}

TEST(HostRemovable, WithoutSysfsEverythingUnsaidIsFixed) {
  SimPlatform sim;
  DriveTable& t = sim.Drives();
  t.sysfs_root = sim.Root() + "/nowhere";
  t.drives[1].dir = "/";
  EXPECT_EQ(Removable(sim, 0, "/proc/version"), 1);
  EXPECT_EQ(Removable(sim, 1, nullptr), 1);
}

}  // namespace
}  // namespace karv
