#include "platform/host_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sim_platform.h"

namespace karv {
namespace {

TEST(HostTime, DosPackingRoundTripsAndClamps) {
  setenv("TZ", "UTC", 1);
  tzset();
  uint16_t t, d;
  HostTimeToDos(820454400LL + 3723, &t, &d);  // 1996-01-01 01:02:03
  EXPECT_EQ(d, ((1996 - 1980) << 9) | (1 << 5) | 1);
  EXPECT_EQ(t, (1 << 11) | (2 << 5) | 1);
  EXPECT_EQ(DosToHostTime(t, d), 820454400LL + 3722);
  HostTimeToDos(0, &t, &d);  // 1970: before the first DOS date
  EXPECT_EQ(d, (1 << 5) | 1);
  EXPECT_EQ(t, 0);
  HostTimeToDos(4500000000LL, &t, &d);  // 2112: after the last one
  EXPECT_EQ(d, (127 << 9) | (12 << 5) | 31);
  EXPECT_EQ(t, (23 << 11) | (59 << 5) | 29);  // 23:59:58
}

TEST(SimPlatformFiles, DriveDirectoriesAndFind) {
  SimPlatform sim;
  sim.AddDrive('B', true);
  SimPlatform::WriteFile(sim.DriveDir('B') + "/DATA.LZH", "12345");
  ASSERT_EQ(sim.MakeDir("B:\\SUB"), 0);
  FindData fd;
  ASSERT_EQ(sim.FindFirst("B:\\*.*", 0xBF, &fd), 0);
  EXPECT_STREQ(fd.name, "DATA.LZH");  // a drive root has no "." and ".."
  EXPECT_EQ(fd.size, 5u);
  EXPECT_EQ(fd.attributes, 0x20);
  ASSERT_EQ(sim.FindNext(&fd), 0);
  EXPECT_STREQ(fd.name, "SUB");
  EXPECT_EQ(fd.attributes, 0x10);
  EXPECT_NE(sim.FindNext(&fd), 0);
  ASSERT_EQ(sim.ChangeDir("B:\\SUB"), 0);
  char cur[256];
  ASSERT_EQ(sim.GetCurrentDir(2, cur, sizeof cur), 0);
  EXPECT_STREQ(cur, "B:\\SUB");
  ASSERT_EQ(sim.FindFirst("B:*.*", 0xBF, &fd), 0);
  EXPECT_STREQ(fd.name, ".");
  ASSERT_EQ(sim.FindNext(&fd), 0);
  EXPECT_STREQ(fd.name, "..");
  EXPECT_EQ(sim.ChangeDir("B:\\SUB\\..\\.."), 3);  // never above the drive's root
  int removable = -1;
  EXPECT_EQ(sim.QueryRemovable(2, nullptr, &removable), 0);
  EXPECT_EQ(removable, 0);
  EXPECT_EQ(sim.QueryRemovable(3, nullptr, &removable), 15);
  // A host path under B's folder is B's.
  std::string host = sim.DriveDir('B') + "/DATA.LZH";
  EXPECT_EQ(sim.QueryRemovable(0, host.c_str(), &removable), 0);
  EXPECT_EQ(removable, 0);
}

TEST(SimPlatformFiles, HandlesNeverZeroAndCreateNew) {
  SimPlatform sim;
  int h = sim.CreateTruncate("A:\\F.BIN");
  ASSERT_GT(h, 2);
  EXPECT_EQ(sim.WriteHandle(h, "abc", 3), 3);
  EXPECT_EQ(sim.CloseHandle(h), 0);
  EXPECT_EQ(sim.CreateNew("A:\\F.BIN"), 80);
  EXPECT_EQ(sim.CreateNew("A:\\NEW.BIN"), 0);
  EXPECT_EQ(sim.Delete("A:\\NEW.BIN"), 0);
  EXPECT_EQ(sim.OpenRead("A:\\NEW.BIN"), 0);
  EXPECT_EQ(sim.OpenRead("A:\\"), 0);  // a directory is not a file
  EXPECT_NE(sim.CreateNew("A:\\NO\\X"), 0);
}

TEST(SimPlatformFiles, WriteAtLeavesThePositionAlone) {
  SimPlatform sim;
  int h = sim.CreateTruncate("A:\\W.BIN");
  ASSERT_GT(h, 2);
  EXPECT_EQ(sim.WriteHandle(h, "abcdef", 6), 6);
  EXPECT_EQ(sim.WriteAt(h, "XY", 2, 1), 2);
  EXPECT_EQ(sim.WriteHandle(h, "gh", 2), 2);  // still appends after "f"
  EXPECT_EQ(sim.WriteAt(h, "Z", 1, 0), 1);
  EXPECT_EQ(sim.WriteAt(-1, "Z", 1, 0), -1);
  EXPECT_EQ(sim.CloseHandle(h), 0);
  EXPECT_EQ(SimPlatform::ReadFile(sim.DriveDir('A') + "/W.BIN"), "ZXYdefgh");
}

// Copy buffers start on a cache line (the kernel's copies are much slower
// into one that does not on some CPUs) and come zero-filled, whatever the
// size and whatever was allocated before.
TEST(HostMemory, BlocksAreZeroedAndStartOnACacheLine) {
  SimPlatform sim;
  std::vector<void*> blocks;
  for (size_t n : {0u, 1u, 17u, 1024u, 0xF800u, 0xF801u, 3u, 100000u}) {
    uint8_t* b = static_cast<uint8_t*>(sim.AllocZeroed(n));
    ASSERT_NE(b, nullptr) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u) << n;
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(b[i], 0) << n << " at " << i;
    blocks.push_back(b);
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(sim.Vram()) % 64, 0u);
  for (void* b : blocks) sim.Free(b);
}

TEST(SimPlatformSpace, ScriptedFreeBytes) {
  SimPlatform sim;
  sim.SetFreeBytes('A', {6144, 100});
  DiskSpace s;
  ASSERT_EQ(sim.QueryDiskSpace(1, nullptr, &s), 0);
  EXPECT_EQ(s.available_clusters * s.sectors_per_cluster * s.bytes_per_sector, 6144u);
  ASSERT_EQ(sim.QueryDiskSpace(0, "A:\\X", &s), 0);
  EXPECT_EQ(s.available_clusters, 100u);
  ASSERT_EQ(sim.QueryDiskSpace(1, nullptr, &s), 0);
  EXPECT_EQ(s.available_clusters, 100u);  // the last value stays
}

}  // namespace
}  // namespace karv
