/*
 * Runs the file services against real host files in SimPlatform's drive folders. Each test makes
 * its own SimPlatform, and where a file is needed it is created by its host path and then named to
 * the service by its DOS path. The checks compare return codes, the host's own stat or access
 * results and the printed text. Failing reads and writes wait for keys, so those tests queue them
 * before the call.
 */
#include "services/file_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/sim_platform.h"
#include "services/vodarn_test_support.h"

namespace karv {
namespace {

constexpr char kHitAnyKey[] = "Hit any key ......        ";

// The year counts from 1980 in the bits from 9 up, above month and day: 1996-02-12 gives 16 << 9 |
// 2 << 5 | 12 = 0x204C.
uint16_t DosDate(int y, int m, int d) {
  return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
}
// Seconds are kept in units of two, so only even ones survive a round trip: 13:45:58 stores 29 and
// packs to 0x6DBD.
uint16_t DosTime(int h, int m, int s) {
  return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2));
}

TEST(FileInfo, WriteThenReadRoundTripsReadOnlyDateAndTime) {
  SimPlatform sim;
  std::string host = sim.DriveDir('A') + "/BIG.LZH";
  SimPlatform::WriteFile(host, std::string(12345, 'z'));
  // The size 999 is deliberately not the file's: the read below must give 12345, taken from the
  // file itself.
  FileInfo info = {0x21, DosTime(13, 45, 58), DosDate(1996, 2, 12), 999};
  EXPECT_EQ(WriteFileInfo("A:\\BIG.LZH", info), 0);
  EXPECT_EQ(sim.Output(), "");
  struct stat st;
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);  // read-only now
  FileInfo read = {};
  EXPECT_EQ(ReadFileInfo("A:\\BIG.LZH", &read), 0);
  EXPECT_EQ(read.attributes, 0x21);
  EXPECT_EQ(read.time, DosTime(13, 45, 58));
  EXPECT_EQ(read.date, DosDate(1996, 2, 12));
  EXPECT_EQ(read.size, 12345u);
  // Restoring without the read-only bit makes the file writable again.
  read.attributes = 0x20;
  EXPECT_EQ(WriteFileInfo("A:\\BIG.LZH", read), 0);
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(sim.Output(), "");
}

TEST(FileInfo, HiddenReadOnlyFile) {
  SimPlatform sim;
  std::string host = sim.DriveDir('A') + "/.profile";
  SimPlatform::WriteFile(host, "abc");
  chmod(host.c_str(), 0444);
  FileInfo info = {};
  EXPECT_EQ(ReadFileInfo("A:\\.profile", &info), 0);
  // 0x20 archive, 0x02 hidden for the leading dot and 0x01 read-only for mode 0444.
  EXPECT_EQ(info.attributes, 0x23);
  EXPECT_EQ(info.size, 3u);
  struct stat st;
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  uint16_t t, d;
  HostTimeToDos(st.st_mtime, &t, &d);
  EXPECT_EQ(info.time, t);
  EXPECT_EQ(info.date, d);
}

TEST(FileInfo, ReadOfMissingFileShowsTwoLinesAndWaitsTwice) {
  SimPlatform sim;
  sim.AddKeys("xy");
  // Nonzero values to begin with, so that a failed read overwriting them would show.
  FileInfo info = {7, 8, 9, 10};
  EXPECT_EQ(ReadFileInfo("A:\\NONE.BIN", &info), 1);
  EXPECT_EQ(sim.Output(), std::string("Failure on reading file attribute.   L0240\n") + kHitAnyKey +
                              "Failure on opening file.         L0244\n" + kHitAnyKey);
  EXPECT_EQ(sim.KeysLeft(), 0u);
  EXPECT_EQ(info.attributes, 7);  // earlier values stay
  EXPECT_EQ(info.size, 10u);
}

TEST(FileInfo, WriteOnMissingFileShowsTwoLinesAndWaitsTwice) {
  SimPlatform sim;
  sim.AddKeys("\r\r");
  EXPECT_EQ(WriteFileInfo("A:\\NONE.BIN", FileInfo{0x20, 0, 0, 0}), 1);
  EXPECT_EQ(sim.Output(), std::string("Failure on writing file's attribute. L0210\n") + kHitAnyKey +
                              "Failure on opening file.         L0214\n" + kHitAnyKey);
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

TEST(FileInfo, ReadOfDirectoryFails) {
  SimPlatform sim;
  ASSERT_EQ(sim.MakeDir("A:\\SUB"), 0);
  // One key is enough here: only the open fails, with no attribute message before it.
  sim.AddKeys("x");
  FileInfo info = {};
  EXPECT_EQ(ReadFileInfo("A:\\SUB", &info), 1);  // a directory opens as no file
  EXPECT_EQ(sim.Output(), std::string("Failure on opening file.         L0244\n") + kHitAnyKey);
}

TEST(FileExists, ExistingFreeAndMissingDirectory) {
  SimPlatform sim;
  std::string host = sim.DriveDir('A') + "/HAVE.BIN";
  SimPlatform::WriteFile(host, "keep me");
  EXPECT_NE(FileExists("A:\\HAVE.BIN"), 0);
  EXPECT_EQ(SimPlatform::ReadFile(host), "keep me");

  EXPECT_EQ(FileExists("A:\\FREE.BIN"), 0);
  EXPECT_NE(access((sim.DriveDir('A') + "/FREE.BIN").c_str(), F_OK), 0);  // nothing left

  // Nonzero does not prove that the file is there: a missing folder or drive gives it too, and
  // only 0 means the name is free.
  EXPECT_NE(FileExists("A:\\NODIR\\X.BIN"), 0);
  EXPECT_NE(FileExists("Q:\\X.BIN"), 0);  // no such drive
  EXPECT_EQ(sim.Output(), "");
}

TEST(DeleteFile, RemovesAndIgnoresMissing) {
  SimPlatform sim;
  std::string host = sim.DriveDir('A') + "/GONE.BIN";
  SimPlatform::WriteFile(host, "x");
  DeleteFile("A:\\GONE.BIN");
  EXPECT_NE(access(host.c_str(), F_OK), 0);
  DeleteFile("A:\\GONE.BIN");
  EXPECT_EQ(sim.Output(), "");
}

}  // namespace
}  // namespace karv
