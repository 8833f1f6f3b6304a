#include "platform/drive_table.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
  ASSERT_TRUE(BuildDriveTable("B=/tmp,removable;c=/tmp,size=5,removable", "/", &t, &err)) << err;
  EXPECT_TRUE(t.drives[2].removable);
  EXPECT_FALSE(t.drives[2].capped);
  EXPECT_TRUE(t.drives[3].removable);
  EXPECT_TRUE(t.drives[3].capped);
  EXPECT_EQ(t.drives[3].cap_bytes, 5u * 1024);
  // A later entry for the same letter no longer replaces the earlier: refused.
  EXPECT_FALSE(
      BuildDriveTable("B=/tmp,removable;C=/,size=100;c=/tmp,size=5,removable", "/", &t, &err));
  EXPECT_EQ(err, "KARV_DRIVES: drive C: is given twice");
  ASSERT_TRUE(BuildDriveTable("B=/tmp,fixed;C=/tmp,size=5,fixed;D=/tmp", "/", &t, &err)) << err;
  EXPECT_TRUE(t.drives[2].fixed);
  EXPECT_FALSE(t.drives[2].removable);
  EXPECT_TRUE(t.drives[3].fixed);
  EXPECT_FALSE(t.drives[4].fixed);
  EXPECT_FALSE(t.drives[4].removable);
  EXPECT_EQ(t.sysfs_root, "/sys");
}

TEST(DriveTable, RefusesMalformedText) {
  const char* bad[] = {"B",
                       "B=",
                       "1=/tmp",
                       "B=/tmp,floppy",
                       "B=relative",
                       "B=/tmp,size=",
                       "B=/tmp,size=12k",
                       "BB=/tmp",
                       "B=/tmp,removable,fixed",
                       "B=/tmp,fixed,size=5,removable",
                       "B=/tmp;B=/var",
                       "A=/tmp;b=/tmp;a=/var",
                       "B=/tmp;C=/var;B=/tmp"};
  for (const char* s : bad) {
    DriveTable t;
    std::string err;
    EXPECT_FALSE(BuildDriveTable(s, "/", &t, &err)) << s;
    EXPECT_NE(err.find("KARV_DRIVES"), std::string::npos) << s;
  }
  DriveTable t;
  std::string err;
  EXPECT_FALSE(BuildDriveTable("B=/tmp,removable,fixed", "/", &t, &err));
  EXPECT_EQ(err, "KARV_DRIVES: entry 'B=/tmp,removable,fixed' is both removable and fixed");
  EXPECT_FALSE(BuildDriveTable("B", "/", &t, &err));
  EXPECT_EQ(err, "KARV_DRIVES: entry 'B' is not of the form X=DIR[,removable|,fixed][,size=N]");
  EXPECT_FALSE(BuildDriveTable("B=/x;b=/y", "/", &t, &err));
  EXPECT_EQ(err, "KARV_DRIVES: drive B: is given twice");
  // A: replaces the host root once; empty entries are no drives.
  EXPECT_TRUE(BuildDriveTable("A=/tmp;;B=/var;", "/", &t, &err)) << err;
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
      {"B:\\x\\y", "/tmp/x/y", 2}, {"b:x", "/tmp/sub/x", 2}, {"B:", "/tmp/sub", 2},
      {"\\etc\\x", "/etc/x", 1},   {"/tmp/q", "/tmp/q", 2},  {"/usr/q", "/usr/q", 1},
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

// A path that reaches a drive's folder through "..", "." or a symlink lies
// on that drive (its removable flag and size cap apply), spelled however.
TEST(DriveTable, HostPathsReachADriveHoweverSpelled) {
  char tmpl[] = "/tmp/karv-drives-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  ASSERT_EQ(mkdir((root + "/stick").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink((root + "/stick").c_str(), (root + "/link").c_str()), 0);
  DriveTable t;
  std::string err;
  ASSERT_TRUE(BuildDriveTable(("B=" + root + "/stick,removable").c_str(), root + "/sub", &t, &err));
  struct Case {
    std::string path;
    int drive;
  } cases[] = {
      {"../stick", 2},
      {"../stick/x.001", 2},
      {"./../stick/new/../y", 2},
      {root + "/link", 2},
      {root + "/link/x.001", 2},
      {"../link/", 2},
      {root + "/stick/../sub", 1},
      {"../stick/../x", 1},
      {"../sticker", 1},
      {"x", 1},
  };
  for (const Case& c : cases) {
    std::string host;
    int drive = -1;
    ASSERT_EQ(ResolvePath(t, c.path.c_str(), &host, &drive), 0) << c.path;
    EXPECT_EQ(DriveHolding(t, host), c.drive) << c.path;
  }
  // Through drive A: (the root) the path keeps its letter, but the drive
  // holding it is B.
  std::string dos = "A:" + root + "/stick/x.001";
  for (char& ch : dos) ch = ch == '/' ? '\\' : ch;
  std::string via_a;
  int letter = 0;
  ASSERT_EQ(ResolvePath(t, dos.c_str(), &via_a, &letter), 0);
  EXPECT_EQ(letter, 1);
  EXPECT_EQ(DriveHolding(t, via_a), 2);
  // The host path itself keeps its spelling: a symlink named is the symlink.
  std::string host;
  int drive;
  ASSERT_EQ(ResolvePath(t, "../link", &host, &drive), 0);
  EXPECT_EQ(host, root + "/sub/../link");
  // A drive folder given through a symlink that did not resolve at start
  // (the stick not mounted yet) still holds what is spelled through it,
  // once the symlink leads somewhere.
  ASSERT_EQ(symlink((root + "/later").c_str(), (root + "/mnt").c_str()), 0);
  DriveTable m;
  ASSERT_TRUE(BuildDriveTable(("C=" + root + "/mnt,removable").c_str(), root, &m, &err));
  ASSERT_EQ(mkdir((root + "/later").c_str(), 0700), 0);
  ASSERT_EQ(ResolvePath(m, "C:\\x.001", &host, &drive), 0);
  EXPECT_EQ(DriveHolding(m, host), 3);
  unlink((root + "/mnt").c_str());
  rmdir((root + "/later").c_str());
  unlink((root + "/link").c_str());
  rmdir((root + "/stick").c_str());
  rmdir((root + "/sub").c_str());
  rmdir(root.c_str());
}

// Two letters over one folder: a path keeps the kind and cap of the letter
// it was given with.
TEST(DriveTable, SharedFolderKeepsTheLetterGiven) {
  DriveTable t;
  std::string err;
  ASSERT_TRUE(BuildDriveTable("B=/tmp;C=/tmp,removable,size=200", "/", &t, &err)) << err;
  std::string host;
  int letter = 0;
  ASSERT_EQ(ResolvePath(t, "C:\\x.001", &host, &letter), 0);
  EXPECT_EQ(DriveHolding(t, host, letter), 3);
  ASSERT_EQ(ResolvePath(t, "B:\\x.001", &host, &letter), 0);
  EXPECT_EQ(DriveHolding(t, host, letter), 2);
  EXPECT_EQ(DriveHolding(t, "/tmp/x.001"), 2);  // a host path: the first letter
}

// A working directory that could not be read (removed under the run) or is
// too deep to name leaves relative paths relative, for the system to resolve.
TEST(DriveTable, RelativePathsStayRelativeWithoutAUsableWorkingDirectory) {
  DriveTable t;
  std::string err;
  ASSERT_TRUE(BuildDriveTable(nullptr, "", &t, &err));
  std::string host;
  int drive = -1;
  ASSERT_EQ(ResolvePath(t, "out\\x.001", &host, &drive), 0);
  EXPECT_EQ(host, "out/x.001");
  EXPECT_EQ(ResolvePath(t, "/abs/x", &host, &drive), 0);
  EXPECT_EQ(host, "/abs/x");
  t.cwd = "/" + std::string(PATH_MAX, 'd');
  ASSERT_EQ(ResolvePath(t, "x.001", &host, &drive), 0);
  EXPECT_EQ(host, "x.001");
}

}  // namespace
}  // namespace karv
