#include "platform/drive_table.h"

#include <gtest/gtest.h>

namespace karv {
namespace {

TEST(DriveTable, DefaultIsRootOnA) {
  DriveTable t;
  std::string err;
  ASSERT_TRUE(BuildDriveTable(nullptr, "/tmp", &t, &err));
  EXPECT_TRUE(t.drives[1].present);
  EXPECT_EQ(t.drives[1].dir, "/");
  EXPECT_EQ(t.current, 1);
  EXPECT_FALSE(t.drives[2].present);
  EXPECT_EQ(DosCurrentDir(t, 1), "A:\\tmp");
}

TEST(DriveTable, ParsesEntriesAndOptions) {
  DriveTable t;
  std::string err;
  ASSERT_TRUE(BuildDriveTable("B=/tmp,removable;C=/,size=100;c=/tmp,size=5,removable", "/", &t, &err)) << err;
  EXPECT_TRUE(t.drives[2].removable);
  EXPECT_FALSE(t.drives[2].capped);
  EXPECT_TRUE(t.drives[3].removable);  // the later entry replaces the earlier
  EXPECT_TRUE(t.drives[3].capped);
  EXPECT_EQ(t.drives[3].cap_bytes, 5u * 1024);
}

TEST(DriveTable, RefusesMalformedText) {
  const char* bad[] = {"B", "B=", "1=/tmp", "B=/tmp,floppy", "B=relative", "B=/tmp,size=", "B=/tmp,size=12k", "BB=/tmp"};
  for (const char* s : bad) {
    DriveTable t;
    std::string err;
    EXPECT_FALSE(BuildDriveTable(s, "/", &t, &err)) << s;
    EXPECT_NE(err.find("KARV_DRIVES"), std::string::npos) << s;
  }
}

TEST(DriveTable, CurrentDriveIsLongestPrefixOfCwd) {
  DriveTable t;
  std::string err;
  ASSERT_TRUE(BuildDriveTable("D=/tmp", "/tmp", &t, &err));
  EXPECT_EQ(t.current, 4);
  EXPECT_EQ(DosCurrentDir(t, 4), "D:\\");
  EXPECT_EQ(DosCurrentDir(t, 1), "A:\\");
}

TEST(DriveTable, ResolvesDosAndHostForms) {
  DriveTable t;
  std::string err;
  ASSERT_TRUE(BuildDriveTable("B=/tmp", "/", &t, &err));
  t.drives[2].cur = "sub";
  struct Case {
    const char* path;
    const char* host;
    int drive;
  } cases[] = {
      {"B:\\x\\y", "/tmp/x/y", 2}, {"b:x", "/tmp/sub/x", 2},  {"B:", "/tmp/sub", 2},
      {"\\etc\\x", "/etc/x", 1},    {"/tmp/q", "/tmp/q", 2},   {"/usr/q", "/usr/q", 1},
      {"rel\\f", "/rel/f", 1},
  };
  for (const Case& c : cases) {
    std::string host;
    int drive = -1;
    ASSERT_EQ(ResolvePath(t, c.path, &host, &drive), 0) << c.path;
    EXPECT_EQ(host, c.host) << c.path;
    EXPECT_EQ(drive, c.drive) << c.path;
  }
  std::string host;
  int drive;
  EXPECT_EQ(ResolvePath(t, "Q:\\x", &host, &drive), 15);
}

}  // namespace
}  // namespace karv
