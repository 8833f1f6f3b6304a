#include "platform/host_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_codes.h"
#include "platform/host_durable.h"
#include "platform/host_files.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

TEST(SimPlatformFiles, DriveDirectoriesAndFind) {
  SimPlatform sim;
  sim.AddDrive('B', true);
  SimPlatform::WriteFile(sim.DriveDir('B') + "/DATA.LZH", "12345");
  ASSERT_EQ(sim.MakeDir("B:\\SUB"), 0);
  FindData fd;
  ASSERT_EQ(sim.FindFirst("B:\\*.*", 0xBF, &fd), 0);
  EXPECT_STREQ(fd.name, "DATA.LZH");  // a drive root has no "." and ".."
  EXPECT_EQ(fd.size, 5u);
  EXPECT_EQ(fd.attributes, dos_attr::kArchive);
  ASSERT_EQ(sim.FindNext(&fd), 0);
  EXPECT_STREQ(fd.name, "SUB");
  EXPECT_EQ(fd.attributes, dos_attr::kDirectory);
  EXPECT_NE(sim.FindNext(&fd), 0);
  ASSERT_EQ(sim.ChangeDir("B:\\SUB"), 0);
  char cur[256];
  ASSERT_EQ(sim.GetCurrentDir(2, cur, sizeof cur), 0);
  EXPECT_STREQ(cur, "B:\\SUB");
  ASSERT_EQ(sim.FindFirst("B:*.*", 0xBF, &fd), 0);
  EXPECT_STREQ(fd.name, ".");
  ASSERT_EQ(sim.FindNext(&fd), 0);
  EXPECT_STREQ(fd.name, "..");
  // never above the drive's root
  EXPECT_EQ(sim.ChangeDir("B:\\SUB\\..\\.."), dos_error::kPathNotFound);
  int removable = -1;
  EXPECT_EQ(sim.QueryRemovable(2, nullptr, &removable), 0);
  EXPECT_EQ(removable, 0);
  EXPECT_EQ(sim.QueryRemovable(3, nullptr, &removable), dos_error::kInvalidDrive);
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
  EXPECT_EQ(sim.CreateNew("A:\\F.BIN"), dos_error::kFileExists);
  EXPECT_EQ(sim.CreateNew("A:\\NEW.BIN"), 0);
  EXPECT_EQ(sim.Delete("A:\\NEW.BIN"), 0);
  EXPECT_EQ(sim.OpenRead("A:\\NEW.BIN"), 0);
  EXPECT_EQ(sim.OpenRead("A:\\"), 0);  // a directory is not a file
  EXPECT_NE(sim.CreateNew("A:\\NO\\X"), 0);
}

// A FIFO in a file's place is no file: opening it for reading or for
// writing gives no handle at once (it would block for ever otherwise), and
// a regular file truncated through CreateTruncate still loses its bytes.
TEST(SimPlatformFiles, AFifoOpensAsNothing) {
  SimPlatform sim;
  const std::string fifo = sim.DriveDir('A') + "/PIPE.002";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(sim.OpenRead("A:\\PIPE.002"), 0);
  EXPECT_EQ(sim.OpenRead(fifo.c_str()), 0);
  EXPECT_EQ(sim.CreateTruncate("A:\\PIPE.002"), 0);
  EXPECT_EQ(sim.SyncFileOf("A:\\PIPE.002"), 0);  // nothing to write back, and no wait
  EXPECT_EQ(sim.OpenRead("/dev/null"), 0);       // nor is a device
  SimPlatform::WriteFile(sim.DriveDir('A') + "/OLD.BIN", "12345");
  const int h = sim.CreateTruncate("A:\\OLD.BIN");
  ASSERT_GT(h, 2);
  EXPECT_EQ(sim.WriteHandle(h, "ab", 2), 2);
  EXPECT_EQ(sim.CloseHandle(h), 0);
  EXPECT_EQ(SimPlatform::ReadFile(sim.DriveDir('A') + "/OLD.BIN"), "ab");
  const int r = sim.OpenRead("A:\\OLD.BIN");
  ASSERT_GT(r, 2);
  char buffer[8];
  EXPECT_EQ(sim.ReadHandle(r, buffer, sizeof buffer), 2);  // the handle reads as usual
  EXPECT_EQ(sim.CloseHandle(r), 0);
}

// A file opened in place keeps its bytes until it is cut, and is never a
// link's target, a folder or a FIFO; the sim fails each call on its turn
// and counts the bytes each file moved.
TEST(SimPlatformFiles, OpenInPlaceKeepsTheBytesAndCutsOnlyWhenAsked) {
  SimPlatform sim;
  const std::string dir = sim.DriveDir('A');
  SimPlatform::WriteFile(dir + "/PART.BIN", "0123456789");
  int h = 0;
  ASSERT_EQ(sim.OpenInPlace("A:\\PART.BIN", &h), 0);
  ASSERT_GT(h, 2);
  char buffer[4];
  EXPECT_EQ(sim.ReadAt(h, buffer, 2, 3), 2);
  EXPECT_EQ(std::string(buffer, 2), "34");
  EXPECT_EQ(sim.CutToLength(h, 6), 0);
  EXPECT_EQ(sim.SeekBy(h, 6), 6);
  EXPECT_EQ(sim.WriteHandle(h, "ab", 2), 2);
  EXPECT_EQ(sim.CloseHandle(h), 0);
  EXPECT_EQ(SimPlatform::ReadFile(dir + "/PART.BIN"), "012345ab");
  const SimPlatform::FileTraffic moved = sim.TrafficOf(dir + "/PART.BIN");
  EXPECT_EQ(moved.read, 2u);
  EXPECT_EQ(moved.written, 2u);

  EXPECT_EQ(sim.OpenInPlace("A:\\NONE.BIN", &h), dos_error::kFileNotFound);
  ASSERT_EQ(symlink((dir + "/PART.BIN").c_str(), (dir + "/LINK.BIN").c_str()), 0);
  EXPECT_NE(sim.OpenInPlace("A:\\LINK.BIN", &h), 0);
  ASSERT_EQ(mkfifo((dir + "/PIPE.BIN").c_str(), 0600), 0);
  EXPECT_NE(sim.OpenInPlace("A:\\PIPE.BIN", &h), 0);
  EXPECT_NE(sim.OpenInPlace("A:\\", &h), 0);
  EXPECT_EQ(SimPlatform::ReadFile(dir + "/PART.BIN"), "012345ab");

  sim.FailCall(sim.FileCalls() + 1);
  EXPECT_NE(sim.OpenInPlace("A:\\PART.BIN", &h), 0);
  EXPECT_EQ(sim.FailedCall(), "open");
  ASSERT_EQ(sim.OpenInPlace("A:\\PART.BIN", &h), 0);
  sim.FailCall(sim.FileCalls() + 1);
  EXPECT_EQ(sim.CutToLength(h, 0), -1);
  EXPECT_EQ(sim.FailedCall(), "cut");
  EXPECT_EQ(sim.CloseHandle(h), 0);
  EXPECT_EQ(SimPlatform::ReadFile(dir + "/PART.BIN"), "012345ab");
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
// Both console streams into files of their own for the test's body.
class StreamFiles {
 public:
  StreamFiles() {
    std::fflush(stdout);
    for (int fd : {1, 2}) {
      char name[] = "/tmp/karv_streamXXXXXX";
      files_[fd] = mkstemp(name);
      unlink(name);
      saved_[fd] = dup(fd);
      dup2(files_[fd], fd);
    }
  }
  ~StreamFiles() {
    for (int fd : {1, 2}) {
      dup2(saved_[fd], fd);
      close(saved_[fd]);
      close(files_[fd]);
    }
  }
  std::string Of(int fd) const {
    std::string text;
    char buffer[256];
    ssize_t n;
    for (off_t at = 0; (n = pread(files_[fd], buffer, sizeof buffer, at)) > 0; at += n)
      text.append(buffer, static_cast<size_t>(n));
    return text;
  }

 private:
  int files_[3] = {};
  int saved_[3] = {};
};

// Standard error gets its bytes at once; what was buffered for standard
// output goes out first, so a shared terminal shows them in order.
TEST(HostConsole, StandardErrorAfterTheBufferedOutput) {
  StreamFiles streams;
  std::string out_at_err;
  {
    HostPlatform host;
    host.WriteOut("before\n", 7);
    host.WriteErr("to error\n", 9);
    out_at_err = streams.Of(1);
    host.WriteOut("after\n", 6);
  }
  EXPECT_EQ(out_at_err, "before\n");
  EXPECT_EQ(streams.Of(1), "before\nafter\n");
  EXPECT_EQ(streams.Of(2), "to error\n");
}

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

namespace karv {
namespace {

// The durability calls on real files: a name that goes away, a rename that
// replaces, flushes, exclusive create, and the root as a mount point.
TEST(HostDurable, NameCheckRenameFlushAndMountPoints) {
  SimPlatform sim;
  const std::string a = sim.DriveDir('A');
  int fd = 0;
  ASSERT_EQ(sim.CreateExclusive("A:\\NEW.BIN", &fd), 0);
  int again = 0;
  EXPECT_EQ(sim.CreateExclusive("A:\\NEW.BIN", &again), 80);
  ASSERT_EQ(sim.WriteHandle(fd, "new", 3), 3);
  EXPECT_EQ(sim.SyncHandle(fd), 0);
  EXPECT_EQ(sim.HandleHasName(fd), 1);
  SimPlatform::WriteFile(a + "/OLD.BIN", "old");
  EXPECT_EQ(sim.Rename("A:\\NEW.BIN", "A:\\OLD.BIN"), 0);
  EXPECT_EQ(sim.SyncFolderOf("A:\\OLD.BIN"), 0);
  EXPECT_EQ(SimPlatform::ReadFile(a + "/OLD.BIN"), "new");
  EXPECT_EQ(sim.HandleHasName(fd), 1);
  ASSERT_EQ(sim.Delete("A:\\OLD.BIN"), 0);
  EXPECT_EQ(sim.HandleHasName(fd), 0);  // open, but in no folder any more
  EXPECT_EQ(sim.CloseHandle(fd), 0);
  EXPECT_TRUE(sim.IsFolder("A:\\"));
  EXPECT_FALSE(sim.IsFolder("A:\\NOPE"));
  EXPECT_EQ(sim.MountPointState("A:\\"), 0);
  EXPECT_EQ(sim.MountPointState("A:\\NOPE"), -1);
  EXPECT_EQ(HostMountPointState("/"), 1);
  if (HostIsFolder("/proc")) {
    EXPECT_EQ(HostMountPointState("/proc"), 1);
  }
}

}  // namespace
}  // namespace karv

namespace karv {
namespace {

// Blocks set aside ahead of the writes on a disk (so a file system that takes
// it does hold them), none on a file system in memory, where they cost as
// much ahead as later; the size stays what the writes made it either way.
TEST(HostReserve, AheadOnDiskNotInMemory) {
  struct Case {
    const char* folder;
    bool ahead;
  };
  for (const Case c : {Case{"/dev/shm", false}, Case{".", true}}) {
    char path[64];
    std::snprintf(path, sizeof path, "%s/karv-reserve-XXXXXX", c.folder);
    const int fd = mkstemp(path);
    if (fd < 0) continue;  // no such folder here
    unlink(path);
    HostReserveSpace(fd, 0, 1 << 20);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 0) << c.folder;
    // A disk file system that refuses fallocate holds nothing either.
    if (!c.ahead) {
      EXPECT_EQ(st.st_blocks, 0) << c.folder;
    }
    HostReleaseUnused(fd);
    close(fd);
  }
}

}  // namespace
}  // namespace karv
