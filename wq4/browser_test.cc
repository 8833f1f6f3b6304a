/*
 * Drives the directory browser with queued keys and checks both what it returns and what it leaves
 * on the screen. A simulated platform maps DOS drives onto host folders, so the tests create and
 * remove real files, then read the captured output as raw escape sequences or replay it through a
 * screen model. Most tests run single passes through the fixture; later ones run the whole
 * browser, which repeats passes and deals with the starting directory. The current drive and
 * directory live in the platform and carry over from one pass to the next, so a test that moved
 * must move back before it counts positions from the root again.
 */
#include "wq4/browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/screen_model_test_support.h"
#include "platform/sim_platform.h"
#include "platform/text_columns.h"
#include "wq4/entry_list.h"

namespace karv {
namespace {

// Many expected sequences have this corner written into them: row 8 is the top border, rows 9 to
// 19 the inside, row 20 the bottom border. Moving the panel means rewriting those literals too.
constexpr int kX = 3;
constexpr int kY = 8;
// The two modes differ only in their low byte. Enter on a directory opens it under kFileMode and
// selects it under kDirMode, which is why many tests run the same keys under both.
constexpr uint16_t kFileMode = 0x1B27;
constexpr uint16_t kDirMode = 0x1B10;

// The simulated platform with a volume label listed first in every search.
class LabelSim : public SimPlatform {
 public:
  // Runs the real search at once but holds back its first hit, giving out the label instead. It
  // reports success even when the real search found nothing, since the label itself is then the
  // one entry.
  int FindFirst(const char* pattern, uint8_t mask, FindData* out) override {
    have_next_ = SimPlatform::FindFirst(pattern, mask, &next_) == 0;
    std::memset(out, 0, sizeof *out);
    out->attributes = 0x08;
    std::snprintf(out->name, sizeof out->name, "DISK1");
    return 0;
  }
  // Hands over the held entry once, then continues the real search. For a folder with X and Y the
  // caller sees DISK1, X, Y.
  int FindNext(FindData* out) override {
    if (have_next_) {
      have_next_ = false;
      *out = next_;
      return 0;
    }
    return SimPlatform::FindNext(out);
  }

 private:
  // Meaningful only while have_next_ is true. There is room for one held entry, so starting
  // another search replaces it.
  FindData next_;
  bool have_next_ = false;
};

// Drive number 0 asks for the current drive; a specific drive is asked by number, with A as 1.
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
  // The number of "6" keys in nearly every test depends on these names and their sorted order.
  // Another entry here shifts the positions of those sorted after it.
  void SetUp() override {
    sim_.SetDiskSpace('A', DiskSpace{100000, 100, 2, 512});
    std::string a = sim_.DriveDir('A');
    mkdir((a + "/DATA").c_str(), 0777);
    mkdir((a + "/SUB").c_str(), 0777);
    SimPlatform::WriteFile(a + "/BIG.LZH", std::string(100, 'b'));
    SimPlatform::WriteFile(a + "/SMALL.TXT", "small");
    SimPlatform::WriteFile(a + "/DATA/X.DAT", "x");
  }
  // Runs one pass on the given keys, which queue up behind those a test has already added. The
  // check for leftover keys catches a pass that ended too early, for example one that showed no
  // box and so left the "k" meant to close it. Clearing the result first keeps a path from an
  // earlier pass from satisfying a later expectation.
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

// The frame is searched for as one unbroken string, so the order of drawing is checked along with
// the text. The final "5" is the index of the last entry, counted from 0, for a list of six.
TEST_F(BrowserTest, FrameTitleAndLastIndex) {
  ASSERT_EQ(Pass(kFileMode, "\x1b"), PassOutcome::Cancelled);
  std::string frame =
      "\x1b[8;3H+------------------------------------------------------+\n"
      "\x1b[8;7HNow directry    =A:\\";
  // Eleven rows: ten for the grid of entries and one for the detail line.
  for (int row = 9; row <= 19; ++row) {
    frame += "\x1b[" + std::to_string(row) +
             ";3H|                                                      |\n";
  }
  frame +=
      "\x1b[20;3H+------------------------------------------------------+\n"
      "\x1b[20;7HFile  , select \n\x1b[20;54H5";
  EXPECT_NE(sim_.Output().find(frame), std::string::npos) << sim_.Output();
}

TEST_F(BrowserTest, TitleByMode) {
  // 0x1B90 combines the 0x10 of kDirMode with the 0x80 of the last case, and its title names both
  // a directory and a drive.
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
    // The cursor sequence in front anchors the match; without it the plain file title would also
    // be found inside the longer ones.
    EXPECT_NE(sim_.Output().find(std::string("\x1b[20;7H") + c.title), std::string::npos) << c.mode;
  }
}

// A pass starts with the cursor on ".\", position 1 here, and each "6" moves one entry on, so
// three of them reach position 4. The root's own backslash is not doubled in the result.
TEST_F(BrowserTest, EnterOnFileInFileMode) {
  ASSERT_EQ(Pass(kFileMode, "666\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\BIG.LZH");
}

TEST_F(BrowserTest, ModeWithLowByteZeroPicksFiles) {
  ASSERT_EQ(Pass(0x1B00, "6666\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\SMALL.TXT");
}

TEST_F(BrowserTest, FileInASubdirectoryAndKeepPlace) {
  // Below the root an upper directory row follows ".\", so the list is drive A, ".\", "..\", X.DAT
  // and two moves reach the file.
  ASSERT_EQ(ChangeToPath("A:\\DATA"), 0);
  ASSERT_EQ(Pass(kFileMode, "66\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\DATA\\X.DAT");
  ASSERT_EQ(Pass(kFileMode | browser_mode::kKeepPlace, "66\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "X.DAT");
}

// The trailing "k" is the key that closes the box. The pass then asks for another round and leaves
// the current directory alone.
TEST_F(BrowserTest, EnterOnFileInDirectoryModeShowsBox) {
  ASSERT_EQ(Pass(kDirMode, "666\rk"), PassOutcome::Again);
  EXPECT_NE(sim_.Output().find("\x1b[10;7HYou selected file .       "), std::string::npos);
  EXPECT_EQ(CurrentDir(), "A:\\");
}

// No key for a box is queued: Space on a file neither selects it nor complains, it just ends the
// pass.
TEST_F(BrowserTest, SpaceOnAFileStartsAgain) {
  EXPECT_EQ(Pass(kFileMode, "666 "), PassOutcome::Again);
  EXPECT_EQ(CurrentDir(), "A:\\");
}

TEST_F(BrowserTest, DriveRows) {
  sim_.AddDrive('B', true);
  sim_.SetDiskSpace('B', DiskSpace{100, 100, 2, 512});
  // Positions 0 A, 1 B, 2 ".\": "4" moves onto B.
  EXPECT_EQ(Pass(kFileMode, "4 "), PassOutcome::Again);
  // Drives are numbered from 1, so 2 is B. SelectDrive(1) goes back to A before the next case,
  // because the change outlives the pass.
  EXPECT_EQ(Plat().CurrentDrive(), 2);
  Plat().SelectDrive(1);
  EXPECT_EQ(Pass(kDirMode, "4\r"), PassOutcome::Again);
  EXPECT_EQ(Plat().CurrentDrive(), 2);
  Plat().SelectDrive(1);
  // Once the mode allows drives, Enter returns the drive and leaves A current, while Space still
  // switches to it.
  ASSERT_EQ(Pass(0x1B90, "4\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "B:");
  EXPECT_EQ(Plat().CurrentDrive(), 1);
  EXPECT_EQ(Pass(0x1B90, "4 "), PassOutcome::Again);
  EXPECT_EQ(Plat().CurrentDrive(), 2);
}

// Enter without moving picks the current directory itself. The root keeps its trailing backslash;
// a deeper directory has none.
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
  // Selecting a directory also makes it current, so the pass has already moved up by the time it
  // returns.
  EXPECT_EQ(CurrentDir(), "A:\\");
}

TEST_F(BrowserTest, DirectoriesWithEnterAndSpace) {
  ASSERT_EQ(Pass(kDirMode, "6\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\DATA");
  // The selection above moved into DATA, where "6" would land on the upper directory row instead.
  ASSERT_EQ(ChangeToPath("A:\\"), 0);
  EXPECT_EQ(Pass(kDirMode, "6 "), PassOutcome::Again);
  EXPECT_EQ(CurrentDir(), "A:\\DATA");
  ASSERT_EQ(ChangeToPath("A:\\"), 0);
  EXPECT_EQ(Pass(kFileMode, "66\r"), PassOutcome::Again);  // file mode opens it
  EXPECT_EQ(CurrentDir(), "A:\\SUB");
}

// The directory is entered before the box appears, so the current directory is DATA although
// nothing was selected. That is why the root has to be restored before the second try.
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
  // The folder has to exist while the list is drawn and be gone when Enter acts on it, so its
  // removal is tied to that key. X.DAT goes first because rmdir only removes an empty folder.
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

// Long paths in the failure box end inside it, under both locales.
TEST_F(BrowserTest, FailureBoxKeepsLongPathsInside) {
  // With its digit each folder name has 26 characters, so the four levels make a path of 2 + 4 *
  // 27 = 110 columns, far wider than the box.
  const std::string part = "a-folder-of-twenty-six-ch";
  std::string host = sim_.DriveDir('A');
  std::string dos = "A:";
  for (int i = 0; i < 4; ++i) {
    host += "/" + part + std::to_string(i);
    dos += "\\" + part + std::to_string(i);
    mkdir(host.c_str(), 0777);
  }
  const std::string gone = host + "/gone-away";
  for (bool utf8 : {true, false}) {
    sim_.SetUtf8(utf8);
    // Made anew for each locale, because the Enter key of the round before removed it.
    mkdir(gone.c_str(), 0777);
    ASSERT_EQ(ChangeToPath(dos.c_str()), 0);
    sim_.TakeOutput();
    sim_.AddKeys("66");
    sim_.AddKey(0x0D, [gone] { rmdir(gone.c_str()); });
    EXPECT_EQ(Pass(kDirMode, "k"), PassOutcome::Again);
    const std::string out = sim_.TakeOutput();
    // The work path and the directory current after the failure, 32 columns each.
    const std::string seted = "...r-of-twenty-six-ch3\\gone-away";
    const std::string now = "...h2\\a-folder-of-twenty-six-ch3";
    EXPECT_NE(out.find("\x1b[11;7HSeted'" + seted + "'\n =>  '" + now + "'\n"), std::string::npos);
    ScreenModel screen;
    screen.Feed(out);
    // The box covers columns 5 to 46. Its border and "Seted'" take 8 columns, the path 32, the
    // closing quote and right border 2, which makes exactly 42.
    EXPECT_EQ(screen.Row(11).substr(4, 42), "| Seted'" + seted + "'|");
    // The line break sends the second path to column 1 of row 12, across the box's bottom border.
    // Six columns of lead, 32 of path and the quote end at column 39, so the border must still
    // show from column 40 to 46.
    EXPECT_EQ(screen.Row(12).substr(39, 7), "------+");
  }
}

// M asks for a name, which is typed and ended with Enter. AAA sorts ahead of DATA, so in the next
// pass a single "6" reaches it.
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
  // No change of directory is needed here: selecting the folder above made it current. The list
  // shows its name shortened, yet the returned path has it whole.
  ASSERT_EQ(Pass(kFileMode, "66\r"), PassOutcome::Selected);
  EXPECT_STREQ(result_, "A:\\a-long-directory-name\\a-very-long-host-file-name.tar.gz");
}

using LabelBrowserTest = BrowserTestOn<LabelSim>;

TEST_F(LabelBrowserTest, VolumeLabel) {
  // The label joins the head after ".\": position 2.
  EXPECT_EQ(Pass(kFileMode, "6\rk"), PassOutcome::Again);
  EXPECT_NE(sim_.Output().find("\x1b[10;7HYou selected volume name.     "), std::string::npos);
  EXPECT_EQ(Pass(kFileMode, "6 "), PassOutcome::Again);
  // The first 31 is the label's colour, the second its column: position 2 lies at 3 + 2 + 2 * 13 =
  // 31.
  EXPECT_NE(sim_.Output().find("\x1b[31m\x1b[9;31HDISK1"), std::string::npos);
  // DATA\ follows the label; Enter in file mode opens it.
  EXPECT_EQ(Pass(kFileMode, "66\r"), PassOutcome::Again);
  EXPECT_EQ(CurrentDir(), "A:\\DATA");
}

// --- the whole browser ---------------------------------------------------

// A fixed drive whose size cannot be asked.
class NoCapacitySim : public SimPlatform {
 public:
  int QueryDiskSpace(int, const char*, DiskSpace*) override { return 15; }
};

// The failed question ends the browse with the run's exit code, handed up
// to whoever called the browser: the browser itself ends nothing.
TEST(BrowserDrives, FailedCapacityQueryComesBackAsTheRunsCode) {
  NoCapacitySim sim;
  char result[kBrowserResultBytes] = "junk";
  // No keys are queued, so the browse has to end on the failed question itself.
  const Browsed browsed = BrowseForPath(kX, kY, kFileMode, result);
  EXPECT_EQ(browsed, Browsed::kDrivesFailed);
  EXPECT_EQ(BrowserEndCode(browsed), 1);
  EXPECT_NE(sim.Output().find("Error       Error Code  = -1    L0339\n"), std::string::npos)
      << sim.Output();
  // Both ordinary endings give 0, so a caller can treat a nonzero code alone as the reason to
  // exit.
  EXPECT_EQ(BrowserEndCode(Browsed::kFailed), kBrowserFailureCode);
  EXPECT_EQ(BrowserEndCode(Browsed::kChosen), 0);
  EXPECT_EQ(BrowserEndCode(Browsed::kLeft), 0);
}

TEST_F(BrowserTest, EscReturnsNothingAndRestoresTheStart) {
  ASSERT_EQ(ChangeToPath("A:\\SUB"), 0);
  // Every pass starts again on ".\", so "6 " means the upper directory in SUB but DATA in the
  // root.
  sim_.AddKeys("6 6 \x1b");  // upper dir, then DATA, then quit
  char result[kBrowserResultBytes] = "junk";
  EXPECT_EQ(BrowseForPath(kX, kY, kDirMode, result), Browsed::kLeft);
  // The buffer started out as "junk", so the empty string shows that leaving really clears it.
  EXPECT_STREQ(result, "");
  EXPECT_EQ(CurrentDir(), "A:\\SUB");
  EXPECT_EQ(sim_.KeysLeft(), 0u);
}

TEST_F(BrowserTest, WalkInAndChooseAFile) {
  sim_.AddKeys("6\r66\r");  // Enter opens DATA in file mode, then X.DAT
  char result[kBrowserResultBytes];
  ASSERT_EQ(BrowseForPath(kX, kY, kFileMode, result), Browsed::kChosen);
  EXPECT_STREQ(result, "A:\\DATA\\X.DAT");
  EXPECT_EQ(CurrentDir(), "A:\\");
  std::string out = sim_.Output();
  // The last seven bytes put the cursor at the start of the detail line, row y + 11 and column x +
  // 2, ready for whatever the caller prints.
  EXPECT_EQ(out.substr(out.size() - 7), "\x1b[19;5H");
}

// A bare name only makes sense relative to its directory, so with keep-place the browser does not
// go back to where it started.
TEST_F(BrowserTest, KeepPlaceStaysInTheFilesDirectory) {
  sim_.AddKeys("6 66\r");
  char result[kBrowserResultBytes];
  ASSERT_EQ(BrowseForPath(kX, kY, kFileMode | browser_mode::kKeepPlace, result), Browsed::kChosen);
  EXPECT_STREQ(result, "X.DAT");
  EXPECT_EQ(CurrentDir(), "A:\\DATA");
}

// Only the starting drive and its directory are put back. With two drives ".\" is at position 2,
// so "4" steps back onto B, and in B's root "6" reaches BDIR.
TEST_F(BrowserTest, OtherDrivesKeepTheirNewDirectory) {
  sim_.AddDrive('B');
  sim_.SetDiskSpace('B', DiskSpace{100000, 100, 2, 512});
  mkdir((sim_.DriveDir('B') + "/BDIR").c_str(), 0777);
  // Onto B, into BDIR, quit: A is current again, B stays in BDIR.
  sim_.AddKeys("4 6 \x1b");
  char result[kBrowserResultBytes];
  EXPECT_EQ(BrowseForPath(kX, kY, kDirMode, result), Browsed::kLeft);
  EXPECT_EQ(Plat().CurrentDrive(), 1);
  EXPECT_EQ(CurrentDir(), "A:\\");
  char b[kPathBytes];
  Plat().GetCurrentDir(2, b, sizeof b);
  EXPECT_STREQ(b, "B:\\BDIR");
}

// The starting directory disappears just as Esc is pressed. The browse still counts as left, and
// the error is the last thing printed.
TEST_F(BrowserTest, RestoreFailureIsReported) {
  std::string gone = sim_.DriveDir('A') + "/GONE";
  mkdir(gone.c_str(), 0777);
  ASSERT_EQ(ChangeToPath("A:\\GONE"), 0);
  sim_.AddKeys("6 ");  // up to the root
  sim_.AddKey(0x1B, [gone] { rmdir(gone.c_str()); });
  char result[kBrowserResultBytes];
  EXPECT_EQ(BrowseForPath(kX, kY, kDirMode, result), Browsed::kLeft);
  std::string out = sim_.Output();
  std::string tail = "\x1b[19;5HPath error    == 'A:\\GONE' ";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// A long path in "Path error" ends with the 80-column line: wrapped, it
// would run on across the panel and through the box drawn after it.
TEST_F(BrowserTest, PathErrorOfALongPathKeepsToItsLine) {
  std::string host = sim_.DriveDir('A');
  std::string dos = "A:";
  for (int i = 0; i < 8; ++i) {
    const std::string part = "directory-level-" + std::to_string(i) + "-with-a-long-name";
    host += "/" + part;
    dos += "\\" + part;
    mkdir(host.c_str(), 0777);
  }
  const std::string gone = host + "/zzzz";
  mkdir(gone.c_str(), 0777);
  ASSERT_EQ(ChangeToPath(dos.c_str()), 0);
  sim_.TakeOutput();
  // Drive A, This dir, Upper dir, zzzz: the fourth cell, at column x + 2 + 39.
  sim_.AddKeys("66");
  sim_.AddKey(0x0D, [gone] { rmdir(gone.c_str()); });
  EXPECT_EQ(Pass(kDirMode, "k"), PassOutcome::Again);
  // The fixed text takes 18 columns before the path and 2 after it. Of the 37 columns left on the
  // line that leaves 17, shown as "..." and the last 14 characters.
  std::string out = sim_.TakeOutput();
  // 80 - 44 + 1 columns from the cell: 20 for the text, 17 for the path.
  const std::string work = dos + "\\zzzz";
  const std::string shown = "..." + work.substr(work.size() - 14);
  EXPECT_NE(out.find("\x1b[9;44HPath error    == '" + shown + "' "), std::string::npos);
  ScreenModel screen;
  screen.Feed(out);
  // The failure box is drawn afterwards and its top border reaches column 46, covering the first
  // three characters of the message that began at column 44.
  EXPECT_EQ(screen.Row(kY + 1).substr(46), ("Path error    == '" + shown + "'").substr(3));
  // Text that wrapped would have overwritten these borders, at columns 3 and 58.
  for (int row = kY + 5; row <= kY + 11; ++row) {
    EXPECT_EQ(screen.Row(row).substr(0, 3), "  |") << row;
    EXPECT_EQ(screen.Row(row).substr(57, 1), "|") << row;
  }
  EXPECT_EQ(screen.Row(kY + 12).substr(0, 4), "  +-");

  // The restore at the end of the browser fails: the line after the
  // detail line's start holds the rest of the line, the frame below stays.
  const std::string saved = dos;
  sim_.AddKeys("6 ");  // Upper dir, moved to
  sim_.AddKey(0x1B, [host] { rmdir(host.c_str()); });
  char result[kBrowserResultBytes];
  EXPECT_EQ(BrowseForPath(kX, kY, kDirMode, result), Browsed::kLeft);
  out = sim_.TakeOutput();
  // From column 5 there are 76 columns to the edge; less the 20 of fixed text that leaves 56, or
  // "..." and 53 characters.
  const std::string restored = "..." + saved.substr(saved.size() - 53);
  const std::string tail = "\x1b[19;5HPath error    == '" + restored + "' ";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  // Fed to the same screen as before, so the message lands on a panel that is already drawn.
  screen.Feed(out);
  EXPECT_EQ(screen.Row(kY + 11), "  | Path error    == '" + restored + "'");
  EXPECT_EQ(screen.Row(kY + 12).substr(0, 4), "  +-");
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
  ASSERT_EQ(BrowseForPath(kX, kY, kFileMode, result), Browsed::kChosen);
  EXPECT_EQ(std::string(result), dos + "\\F.TXT");
  EXPECT_EQ(CurrentDir(), dos);
  // The top border shows the tail, ending before the page indicator.
  std::string shown = "\x1b[8;7HNow directry    =..." + dos.substr(dos.size() - 23);
  // The move to row 9 follows the name directly, so no padding is written after it that could
  // reach the page indicator.
  EXPECT_NE(sim_.Output().find(shown + "\x1b[9;3H"), std::string::npos);
}

// The frame's top row as the screen shows it after the pass, under both
// locales, for current directories of every kind.
TEST_F(BrowserTest, TopBorderHoldsDirectoryCounterAndCorner) {
  const std::string wide =
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x95\xe3\x82\xa9"
      "\xe3\x83\xab\xe3\x83\x80";                       // seven wide characters
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea";  // three Shift JIS characters
  struct Case {
    const char* what;
    std::vector<std::string> parts;  ///< folders below A:\ (host names)
    std::string shown;               ///< the directory as the top row shows it
  };
  const std::string deep = "level-one-of-a-deep-folder";
  const Case cases[] = {
      {"short", {"DATA"}, "A:\\DATA"},
      {"exactly fits", {std::string(23, 'f')}, "A:\\" + std::string(23, 'f')},
      {"over 80", {deep, deep, deep}, "..." + deep.substr(3)},
      {"over 100 with a wide name", {deep, deep, deep, deep, wide}, "...p-folder\\" + wide},
      {"accented", {deep, "caf\xc3\xa9-cr\xc3\xa8me"}, "...-deep-folder\\caf\xc3\xa9-cr\xc3\xa8me"},
      {"tab and escape in names", {"tab\there", "esc\x1b[2J"}, "A:\\tab?here\\esc?[2J"},
      {"Shift JIS bytes", {deep, sjis}, "...of-a-deep-folder\\" + sjis},
  };
  for (bool utf8 : {true, false}) {
    for (const Case& c : cases) {
      sim_.SetUtf8(utf8);
      std::string host = sim_.DriveDir('A');
      std::string dos = "A:";
      for (const std::string& part : c.parts) {
        host += "/" + part;
        dos += "\\" + part;
        // In the second locale the folders already exist, and mkdir's failure is ignored.
        mkdir(host.c_str(), 0777);
      }
      ASSERT_EQ(ChangeToPath(dos.c_str()), 0) << c.what;
      sim_.TakeOutput();
      ASSERT_EQ(Pass(kFileMode, "\x1b"), PassOutcome::Cancelled);
      ScreenModel screen;
      screen.Feed(sim_.TakeOutput());
      std::string top = "  +---Now directry    =" + c.shown;
      const int used = 3 + 17 + TextColumns(c.shown);
      // Checked before the subtraction below, where a negative count would turn into a huge string
      // length.
      ASSERT_LE(used, 46) << c.what;
      top += std::string(static_cast<size_t>(46 - used), '-') + " 01/01--+";
      EXPECT_EQ(screen.Row(kY), top) << c.what << (utf8 ? " (UTF-8)" : " (C)");
      EXPECT_EQ(screen.Row(kY + 1).substr(0, 3), "  |") << c.what;
      ASSERT_EQ(ChangeToPath("A:\\"), 0);
    }
  }
}

// A wide-character name keeps the detail line and its cell inside the frame.
TEST_F(BrowserTest, DetailLineOfAWideNameStaysInTheFrame) {
  const std::string name =
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4"
      "\xe3\x83\xab.txt";  // eleven wide characters and ".txt"
  SimPlatform::WriteFile(sim_.DriveDir('A') + "/" + name, "1");
  // The shortened name is 16 bytes but only 11 columns wide, so padding counted in bytes would
  // leave the detail line one column short.
  const std::string shown = name.substr(0, 15) + "~";  // five wide characters and "~"
  for (bool utf8 : {true, false}) {
    sim_.SetUtf8(utf8);
    sim_.TakeOutput();
    ASSERT_EQ(Pass(kFileMode, "66666\x1b"), PassOutcome::Cancelled);
    ScreenModel screen;
    screen.Feed(sim_.TakeOutput());
    const std::string detail = screen.Row(kY + 11);
    EXPECT_EQ(detail.substr(0, 4 + shown.size()), "  | " + shown) << detail;
    EXPECT_EQ(TextColumns(detail), 58) << detail;
    EXPECT_EQ(detail.back(), '|') << detail;
    // The name sorts last, at position 6, which is in the second row of cells.
    EXPECT_EQ(TextColumns(screen.Row(kY + 2)), 58) << screen.Row(kY + 2);
  }
}

TEST(ShownDirectory, EndsBeforeThePageIndicator) {
  SimPlatform sim;
  char out[kBrowserResultBytes];
  ShownDirectory("A:\\home\\me", 3, out);
  EXPECT_STREQ(out, "A:\\home\\me");
  // The name starts at x + 21, after the border and the 17 columns of "Now directry    =".
  std::string exact(26, 'x');  // from column 24 to column 49
  ShownDirectory(exact.c_str(), 3, out);
  EXPECT_EQ(std::string(out), exact);
  std::string longer = "A:" + std::string(60, 'y');
  ShownDirectory(longer.c_str(), 3, out);
  EXPECT_EQ(std::string(out), "..." + std::string(23, 'y'));
  // A panel far to the right: the line still ends by column 80.
  ShownDirectory(longer.c_str(), 50, out);
  // From column 71 only ten columns remain up to column 80: "..." and seven characters.
  EXPECT_EQ(std::string(out), "..." + std::string(7, 'y'));
}

}  // namespace
}  // namespace karv
