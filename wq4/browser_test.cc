#include "wq4/browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/sim_platform.h"
#include "wq4/entry_list.h"

namespace karv {
namespace {

constexpr int kX = 3;
constexpr int kY = 8;
constexpr uint16_t kFileMode = 0x1B27;
constexpr uint16_t kDirMode = 0x1B10;

// The simulated platform with a volume label listed first in every search.
class LabelSim : public SimPlatform {
 public:
  int FindFirst(const char* pattern, uint8_t mask, FindData* out) override {
    have_next_ = SimPlatform::FindFirst(pattern, mask, &next_) == 0;
    std::memset(out, 0, sizeof *out);
    out->attributes = 0x08;
    std::snprintf(out->name, sizeof out->name, "DISK1");
    return 0;
  }
  int FindNext(FindData* out) override {
    if (have_next_) {
      have_next_ = false;
      *out = next_;
      return 0;
    }
    return SimPlatform::FindNext(out);
  }

 private:
  FindData next_;
  bool have_next_ = false;
};

std::string CurrentDir() {
  char dir[kPathBytes];
  Plat().GetCurrentDir(0, dir, sizeof dir);
  return dir;
}

// Drive A: DATA\ (with X.DAT), SUB\, BIG.LZH (100 bytes), SMALL.TXT (5).
// In file mode the root lists: 0 drive A, 1 ".\", 2 DATA\, 3 SUB\,
// 4 BIG.LZH, 5 SMALL.TXT.
template <typename Sim>
class BrowserTestOn : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.SetDiskSpace('A', DiskSpace{100000, 100, 2, 512});
    std::string a = sim_.DriveDir('A');
    mkdir((a + "/DATA").c_str(), 0777);
    mkdir((a + "/SUB").c_str(), 0777);
    SimPlatform::WriteFile(a + "/BIG.LZH", std::string(100, 'b'));
    SimPlatform::WriteFile(a + "/SMALL.TXT", "small");
    SimPlatform::WriteFile(a + "/DATA/X.DAT", "x");
  }
  PassOutcome Pass(uint16_t mode, const std::string& keys) {
    sim_.AddKeys(keys);
    result_[0] = '\0';
    PassOutcome o = RunBrowserPass(kX, kY, mode, result_);
    EXPECT_EQ(sim_.KeysLeft(), 0u) << keys;
    return o;
  }
  Sim sim_;
  char result_[kBrowserResultBytes];
};

using BrowserTest = BrowserTestOn<SimPlatform>;

TEST_F(BrowserTest, FrameTitleAndLastIndex) {
  ASSERT_EQ(Pass(kFileMode, "\x1b"), PassOutcome::Cancelled);
  std::string frame = "\x1b[8;3H+------------------------------------------------------+\n"
                      "\x1b[8;7HNow directry    =A:\\";
  for (int row = 9; row <= 19; ++row) {
    frame += "\x1b[" + std::to_string(row) + ";3H|                                                      |\n";
  }
  frame += "\x1b[20;3H+------------------------------------------------------+\n"
           "\x1b[20;7HFile  , select \n\x1b[20;54H5";
  EXPECT_NE(sim_.Output().find(frame), std::string::npos) << sim_.Output();
}

TEST_F(BrowserTest, TitleByMode) {
  struct Case {
    uint16_t mode;
    const char* title;
  } cases[] = {{kFileMode, "File  , select \n"},
               {kDirMode, "Directry, File  , select \n"},
               {0x1B90, "Drive, Directry, File  , select \n"},
               {0x0080, "Drive, File  , select \n"}};
  for (const Case& c : cases) {
    sim_.TakeOutput();
    Pass(c.mode, "\x1b");
    EXPECT_NE(sim_.Output().find(std::string("\x1b[20;7H") + c.title), std::string::npos) << c.mode;
  }
}

TEST_F(BrowserTest, EnterOnFileInFileMode) {
  ASSERT_EQ(Pass(kFileMode, "666\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\BIG.LZH");
}

TEST_F(BrowserTest, ModeWithLowByteZeroPicksFiles) {
  ASSERT_EQ(Pass(0x1B00, "6666\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\SMALL.TXT");
}

TEST_F(BrowserTest, FileInASubdirectoryAndKeepPlace) {
  ASSERT_EQ(ChangeToPath("A:\\DATA"), 0);
  ASSERT_EQ(Pass(kFileMode, "66\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\DATA\\X.DAT");
  ASSERT_EQ(Pass(kFileMode | 0x40, "66\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "X.DAT");
}

TEST_F(BrowserTest, EnterOnFileInDirectoryModeShowsBox) {
  ASSERT_EQ(Pass(kDirMode, "666\rk"), PassOutcome::Again);
  EXPECT_NE(sim_.Output().find("\x1b[10;7HYou selected file .       "), std::string::npos);
  EXPECT_EQ(CurrentDir(), "A:\\");
}

TEST_F(BrowserTest, SpaceOnAFileStartsAgain) {
  EXPECT_EQ(Pass(kFileMode, "666 "), PassOutcome::Again);
  EXPECT_EQ(CurrentDir(), "A:\\");
}

TEST_F(BrowserTest, DriveRows) {
  sim_.AddDrive('B', true);
  sim_.SetDiskSpace('B', DiskSpace{100, 100, 2, 512});
  // Positions 0 A, 1 B, 2 ".\": "4" moves onto B.
  EXPECT_EQ(Pass(kFileMode, "4 "), PassOutcome::Again);
  EXPECT_EQ(Plat().CurrentDrive(), 2);
  Plat().SelectDrive(1);
  EXPECT_EQ(Pass(kDirMode, "4\r"), PassOutcome::Again);
  EXPECT_EQ(Plat().CurrentDrive(), 2);
  Plat().SelectDrive(1);
  ASSERT_EQ(Pass(0x1B90, "4\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "B:");
  EXPECT_EQ(Plat().CurrentDrive(), 1);
  EXPECT_EQ(Pass(0x1B90, "4 "), PassOutcome::Again);
  EXPECT_EQ(Plat().CurrentDrive(), 2);
}

TEST_F(BrowserTest, ThisDirectoryRowInDirectoryMode) {
  ASSERT_EQ(Pass(kDirMode, "\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\");
  ASSERT_EQ(ChangeToPath("A:\\DATA"), 0);
  ASSERT_EQ(Pass(kDirMode, "\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\DATA");
}

TEST_F(BrowserTest, UpperDirectoryRowGivesTheParent) {
  ASSERT_EQ(ChangeToPath("A:\\DATA"), 0);
  ASSERT_EQ(Pass(kDirMode, "6\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\");
  EXPECT_EQ(CurrentDir(), "A:\\");
}

TEST_F(BrowserTest, DirectoriesWithEnterAndSpace) {
  ASSERT_EQ(Pass(kDirMode, "6\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\DATA");
  ASSERT_EQ(ChangeToPath("A:\\"), 0);
  EXPECT_EQ(Pass(kDirMode, "6 "), PassOutcome::Again);
  EXPECT_EQ(CurrentDir(), "A:\\DATA");
  ASSERT_EQ(ChangeToPath("A:\\"), 0);
  EXPECT_EQ(Pass(kFileMode, "66\r"), PassOutcome::Again);  // file mode opens it
  EXPECT_EQ(CurrentDir(), "A:\\SUB");
}

TEST_F(BrowserTest, DirectoryInDriveOnlyModeShowsBox) {
  EXPECT_EQ(Pass(0x1B80, "6\rk"), PassOutcome::Again);
  EXPECT_NE(sim_.Output().find("\x1b[10;7HSelect drive .              "), std::string::npos);
  EXPECT_EQ(CurrentDir(), "A:\\DATA");
  ASSERT_EQ(ChangeToPath("A:\\"), 0);
  EXPECT_EQ(Pass(0x1BC0, "6\rk"), PassOutcome::Again);  // keep place does not count
  EXPECT_NE(sim_.Output().find("Select drive ."), std::string::npos);
}

TEST_F(BrowserTest, FailureOnMovingIntoADirectory) {
  std::string data = sim_.DriveDir('A') + "/DATA";
  sim_.AddKeys("6");
  sim_.AddKey(0x0D, [data] {
    unlink((data + "/X.DAT").c_str());
    rmdir(data.c_str());
  });
  EXPECT_EQ(Pass(kDirMode, "k"), PassOutcome::Again);
  std::string out = sim_.Output();
  EXPECT_NE(out.find("Path error    == 'A:\\DATA' "), std::string::npos);
  EXPECT_NE(out.find("\x1b[10;7HFailure on moving directry.         L0828\n"
                     "\x1b[11;7HSeted'A:\\DATA'\n =>  'A:\\'\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(CurrentDir(), "A:\\");
}

TEST_F(BrowserTest, MakeDirectoryStartsAgainWithTheNewDirectory) {
  EXPECT_EQ(Pass(kDirMode, "MAAA\r"), PassOutcome::Again);
  ASSERT_EQ(Pass(kDirMode, "6\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\AAA");
}

TEST_F(BrowserTest, LongNamesAreReturnedWhole) {
  std::string a = sim_.DriveDir('A');
  mkdir((a + "/a-long-directory-name").c_str(), 0777);
  SimPlatform::WriteFile(a + "/a-long-directory-name/a-very-long-host-file-name.tar.gz", "x");
  // Directories by name: DATA\, SUB\, a-long-directory-name\ (lower case last).
  ASSERT_EQ(Pass(kDirMode, "666\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\a-long-directory-name");
  EXPECT_NE(sim_.Output().find("a-long-dire~\\"), std::string::npos);
  ASSERT_EQ(Pass(kFileMode, "66\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\a-long-directory-name\\a-very-long-host-file-name.tar.gz");
}

using LabelBrowserTest = BrowserTestOn<LabelSim>;

TEST_F(LabelBrowserTest, VolumeLabel) {
  // The label joins the head after ".\": position 2.
  EXPECT_EQ(Pass(kFileMode, "6\rk"), PassOutcome::Again);
  EXPECT_NE(sim_.Output().find("\x1b[10;7HYou selected volume name.     "), std::string::npos);
  EXPECT_EQ(Pass(kFileMode, "6 "), PassOutcome::Again);
  EXPECT_NE(sim_.Output().find("\x1b[31m\x1b[9;31HDISK1"), std::string::npos);
  // DATA\ follows the label; Enter in file mode opens it.
  EXPECT_EQ(Pass(kFileMode, "66\r"), PassOutcome::Again);
  EXPECT_EQ(CurrentDir(), "A:\\DATA");
}

// --- the whole browser ---------------------------------------------------

TEST_F(BrowserTest, EscReturnsNothingAndRestoresTheStart) {
  ASSERT_EQ(ChangeToPath("A:\\SUB"), 0);
  sim_.AddKeys("6 6 \x1b");  // upper dir, then DATA, then quit
  char result[kBrowserResultBytes] = "junk";
  EXPECT_FALSE(BrowseForPath(kX, kY, kDirMode, result));
  EXPECT_STREQ(result, "");
  EXPECT_EQ(CurrentDir(), "A:\\SUB");
  EXPECT_EQ(sim_.KeysLeft(), 0u);
}

TEST_F(BrowserTest, WalkInAndChooseAFile) {
  sim_.AddKeys("6\r66\r");  // Enter opens DATA in file mode, then X.DAT
  char result[kBrowserResultBytes];
  ASSERT_TRUE(BrowseForPath(kX, kY, kFileMode, result));
  EXPECT_STREQ(result, "A:\\DATA\\X.DAT");
  EXPECT_EQ(CurrentDir(), "A:\\");
  std::string out = sim_.Output();
  EXPECT_EQ(out.substr(out.size() - 7), "\x1b[19;5H");
}

TEST_F(BrowserTest, KeepPlaceStaysInTheFilesDirectory) {
  sim_.AddKeys("6 66\r");
  char result[kBrowserResultBytes];
  ASSERT_TRUE(BrowseForPath(kX, kY, kFileMode | 0x40, result));
  EXPECT_STREQ(result, "X.DAT");
  EXPECT_EQ(CurrentDir(), "A:\\DATA");
}

TEST_F(BrowserTest, OtherDrivesKeepTheirNewDirectory) {
  sim_.AddDrive('B');
  sim_.SetDiskSpace('B', DiskSpace{100000, 100, 2, 512});
  mkdir((sim_.DriveDir('B') + "/BDIR").c_str(), 0777);
  // Onto B, into BDIR, quit: A is current again, B stays in BDIR.
  sim_.AddKeys("4 6 \x1b");
  char result[kBrowserResultBytes];
  EXPECT_FALSE(BrowseForPath(kX, kY, kDirMode, result));
  EXPECT_EQ(Plat().CurrentDrive(), 1);
  EXPECT_EQ(CurrentDir(), "A:\\");
  char b[kPathBytes];
  Plat().GetCurrentDir(2, b, sizeof b);
  EXPECT_STREQ(b, "B:\\BDIR");
}

TEST_F(BrowserTest, RestoreFailureIsReported) {
  std::string gone = sim_.DriveDir('A') + "/GONE";
  mkdir(gone.c_str(), 0777);
  ASSERT_EQ(ChangeToPath("A:\\GONE"), 0);
  sim_.AddKeys("6 ");  // up to the root
  sim_.AddKey(0x1B, [gone] { rmdir(gone.c_str()); });
  char result[kBrowserResultBytes];
  EXPECT_FALSE(BrowseForPath(kX, kY, kDirMode, result));
  std::string out = sim_.Output();
  std::string tail = "\x1b[19;5HPath error    == 'A:\\GONE' ";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(BrowserTest, LongCurrentDirectoryWorks) {
  std::string host = sim_.DriveDir('A');
  std::string dos = "A:";
  for (int i = 0; i < 6; ++i) {
    std::string part = "directory-level-" + std::to_string(i);
    host += "/" + part;
    dos += "\\" + part;
    mkdir(host.c_str(), 0777);
  }
  SimPlatform::WriteFile(host + "/F.TXT", "f");
  ASSERT_GT(dos.size(), 100u);
  ASSERT_EQ(ChangeToPath(dos.c_str()), 0);
  sim_.AddKeys("66\r");
  char result[kBrowserResultBytes];
  ASSERT_TRUE(BrowseForPath(kX, kY, kFileMode, result));
  EXPECT_EQ(std::string(result), dos + "\\F.TXT");
  EXPECT_EQ(CurrentDir(), dos);
  // The top border shows the tail, ending by column 80.
  std::string shown = "\x1b[8;7HNow directry    =..." + dos.substr(dos.size() - 54);
  EXPECT_NE(sim_.Output().find(shown + "\x1b[9;3H"), std::string::npos);
}

TEST(ShownDirectory, FitsTheTopLine) {
  char out[kBrowserResultBytes];
  ShownDirectory("A:\\home\\me", 3, out);
  EXPECT_STREQ(out, "A:\\home\\me");
  std::string exact(57, 'x');  // from column 24 to column 80
  ShownDirectory(exact.c_str(), 3, out);
  EXPECT_EQ(std::string(out), exact);
  std::string longer = "A:" + std::string(60, 'y');
  ShownDirectory(longer.c_str(), 3, out);
  EXPECT_EQ(std::string(out), "..." + std::string(54, 'y'));
}

}  // namespace
}  // namespace karv
