/*
 * Checks the detection of removable devices against a throwaway sysfs tree in a temporary folder,
 * so that the answers do not hang on the machine's own drives. The fixture's helpers lay out flag
 * files, partition folders and relative links. One test asks by device number over a table of
 * flags and card types; the other links the real device numbers of /tmp and the working directory
 * to a fake disk, so that real paths get a known answer.
 */
#include "platform/removable_sysfs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace karv {
namespace {

namespace fs = std::filesystem;

constexpr char kUsbDisk[] =
    "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
constexpr char kAtaDisk[] =
    "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
constexpr char kMmcHost[] = "devices/platform/soc/fe340000.mmc/mmc_host";

// A small sysfs laid out as the kernel lays it out: dev/block/MAJ:MIN are
// relative links into devices/, partitions are folders of their disk.
class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/karv-sysfs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel) << text;
  }
  void Dir(const std::string& rel) { fs::create_directories(root_ + "/" + rel); }
  // The "../../" climbs from dev/block back to the root. The target need not exist, which is how
  // 8:144 comes to dangle.
  void Link(const std::string& dev, const std::string& target_rel) {
    fs::create_directories(root_ + "/dev/block");
    fs::create_symlink("../../" + target_rel, root_ + "/dev/block/" + dev);
  }
  // A disk with its removable flag (nullptr: no flag file) and one partition.
  void Disk(const std::string& disk, const char* flag, const std::string& dev,
            const std::string& part_dev) {
    Dir(disk);
    if (flag != nullptr) Write(disk + "/removable", flag);
    Link(dev, disk);
    // The kernel puts a "p" between a disk name ending in a digit and the number.
    const std::string name = fs::path(disk).filename().string();
    const std::string part =
        disk + "/" + name + (std::isdigit(static_cast<unsigned char>(name.back())) ? "p1" : "1");
    // Its presence alone sends DeviceIsRemovable up to the disk's folder, where the flag is; the
    // text is not read.
    Write(part + "/partition", "1\n");
    Link(part_dev, part);
  }
  // The flag is always 0 here, so only the type file can make the card removable. The partition
  // takes the next minor: MmcCard(1, "MMC\n", 8) makes 179:8 and 179:9.
  void MmcCard(int n, const char* type, unsigned minor) {
    const std::string card =
        std::string(kMmcHost) + "/mmc" + std::to_string(n) + "/mmc" + std::to_string(n) + ":0001";
    Write(card + "/type", type);
    const std::string disk = card + "/block/mmcblk" + std::to_string(n);
    Disk(disk, "0\n", "179:" + std::to_string(minor), "179:" + std::to_string(minor + 1));
    // Three levels up from the disk's folder is mmcN, so the link lands on the card's folder and
    // device/type reads the file written above.
    fs::create_symlink("../../../mmc" + std::to_string(n) + ":0001",
                       root_ + "/" + disk + "/device");
  }

  std::string root_;
};

TEST_F(FakeSysfs, DevicesByTheirOwnOrTheirDisksFlag) {
  Disk(kUsbDisk, "1\n", "8:16", "8:17");
  Disk(kAtaDisk, "0\n", "8:0", "8:1");
  // Disk and partition differ even in their major number: the parent must be found by folder, not
  // by number.
  Disk("devices/virtual/block/loop0", "0\n", "7:0", "259:0");
  Dir("devices/virtual/block/dm-0");
  Write("devices/virtual/block/dm-0/removable", "0\n");
  Link("254:0", "devices/virtual/block/dm-0");
  Disk("devices/pci0000:00/sdc-host/block/sdc", nullptr, "8:32", "8:33");  // no flag file
  Disk("devices/pci0000:00/sdd-host/block/sdd", "1", "8:48", "8:49");      // no line feed
  // A folder can be opened read-only, but read then fails with EISDIR, even for root.
  Dir("devices/pci0000:00/sde-host/block/sde/removable");                  // unreadable: a folder
  Link("8:64", "devices/pci0000:00/sde-host/block/sde");
  Disk("devices/pci0000:00/sdf-host/block/sdf", "yes\n", "8:80", "8:81");
  // The whole value is compared, so 11 must not pass for 1.
  Disk("devices/pci0000:00/sdg-host/block/sdg", "11\n", "8:96", "8:97");
  Disk("devices/pci0000:00/sdh-host/block/sdh", "", "8:112", "8:113");
  Disk("devices/pci0000:00/sdi-host/block/sdi", " 1\n", "8:128", "8:129");
  Link("8:144", "devices/pci0000:00/gone/block/sdj");  // dangling link
  MmcCard(0, "SD\n", 0);
  MmcCard(1, "MMC\n", 8);
  MmcCard(2, "SDIO\n", 16);

  struct Case {
    unsigned major, minor;
    bool removable;
    const char* what;
  } cases[] = {
      {8, 16, true, "whole removable disk"},
      {8, 17, true, "partition of a removable disk"},
      {8, 0, false, "fixed disk"},
      {8, 1, false, "partition of a fixed disk"},
      {7, 0, false, "loop device"},
      {259, 0, false, "partition of a loop device"},
      {254, 0, false, "device-mapper device"},
      {8, 32, false, "disk without a flag"},
      {8, 33, false, "partition of a disk without a flag"},
      {8, 48, true, "flag without a line feed"},
      {8, 49, true, "partition of that disk"},
      {8, 64, false, "unreadable flag"},
      {8, 80, false, "garbage flag"},
      {8, 81, false, "partition of a disk with a garbage flag"},
      {8, 96, false, "flag 11"},
      {8, 112, false, "empty flag"},
      {8, 129, false, "flag with a leading blank"},
      {8, 144, false, "dangling entry"},
      {8, 999, false, "missing entry"},
      {179, 0, true, "SD card on an MMC host"},
      {179, 1, true, "partition of that SD card"},
      {179, 8, false, "eMMC"},
      {179, 9, false, "partition of the eMMC"},
      {179, 16, false, "SDIO card"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceIsRemovable(root_, c.major, c.minor), c.removable) << c.what;
  }
  EXPECT_FALSE(DeviceIsRemovable(root_ + "/nowhere", 8, 16)) << "missing sysfs";
}

TEST_F(FakeSysfs, PathsByTheDeviceOfTheirFileSystem) {
  struct stat tmp_st, cwd_st;
  ASSERT_EQ(stat("/tmp", &tmp_st), 0);
  ASSERT_EQ(stat(".", &cwd_st), 0);
  const std::string removable = root_ + "/removable-root";
  const std::string fixed = root_ + "/fixed-root";
  for (const std::string& r : {removable, fixed}) {
    fs::create_directories(r + "/dev/block");
    const std::string flag = r == removable ? "1\n" : "0\n";
    fs::create_directories(r + "/" + kUsbDisk);
    std::ofstream(r + "/" + kUsbDisk + "/removable") << flag;
    for (const struct stat* st : {&tmp_st, &cwd_st}) {
      const std::string dev =
          std::to_string(major(st->st_dev)) + ":" + std::to_string(minor(st->st_dev));
      // Both folders may lie on one file system and share a device number; creating the same link
      // twice would throw.
      if (!fs::exists(fs::symlink_status(r + "/dev/block/" + dev))) {
        fs::create_symlink(std::string("../../") + kUsbDisk, r + "/dev/block/" + dev);
      }
    }
  }
  std::ofstream(root_ + "/a-file") << "x";
  // not/yet/made.001 loses three components before stat succeeds. a-file/below fails with ENOTDIR
  // and stops at a-file. The relative path shrinks to ".", where the empty one starts.
  const std::string paths[] = {
      "/tmp",
      root_,
      root_ + "/not/yet/made.001",  // nearest existing ancestor
      root_ + "/a-file/below",      // a file on the way
      root_ + "/",
      "no-such-folder-here/x.001",  // relative: the working directory
      "",
  };
  for (const std::string& p : paths) {
    // A failed lookup also answers false, so the removable tree proves that the path reached its
    // device, and the fixed tree that the flag decides.
    EXPECT_TRUE(PathIsOnRemovableDevice(removable, p.c_str())) << p;
    EXPECT_FALSE(PathIsOnRemovableDevice(fixed, p.c_str())) << p;
  }
  EXPECT_TRUE(PathIsOnRemovableDevice(removable, nullptr));
  EXPECT_FALSE(PathIsOnRemovableDevice(root_ + "/nowhere", "/tmp"));
}

}  // namespace
}  // namespace karv
