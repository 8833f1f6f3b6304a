#include "wq4/entry_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/sim_platform.h"
#include "wq4/lists_test_support.h"

namespace karv {
namespace {

class EntryListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.SetDiskSpace('A', DiskSpace{40000, 100, 2, 512});
    std::string a = sim_.DriveDir('A');
    SimPlatform::WriteFile(a + "/B.TXT", "12345");
    SimPlatform::WriteFile(a + "/.hidden", "x");
    mkdir((a + "/SUB").c_str(), 0777);
    mkdir((a + "/EMPTY").c_str(), 0777);
    SimPlatform::WriteFile(a + "/SUB/IN.DAT", std::string(300, 'z'));
    mkdir((a + "/SUB/DEEPER").c_str(), 0777);
  }
  // A new list comes back from each call, while dir_ is overwritten. The panel corner (3, 8) puts
  // the progress texts at row 8 + 11 = 19 and column 3 + 4 = 7.
  std::unique_ptr<EntryList> Read() {
    auto list = NewTestList();
    ReadEntryList(3, 8, list.get(), dir_, sizeof dir_);
    return list;
  }
  SimPlatform sim_;
  char dir_[kPathBytes];
};

TEST_F(EntryListTest, RootHasDriveRowsThisRowAndEntries) {
  auto list = Read();
  EXPECT_STREQ(dir_, "A:\\");
  EXPECT_EQ(
      NamesInOrder(*list, 0, list->last),
      (std::vector<std::string>{"HD SASI0 ???", ".\\", ".hidden", "B.TXT", "EMPTY\\", "SUB\\"}));
  EXPECT_EQ(list->last, 5);
  // The drive row is 0 and ".\" is 1. A root yields no "..\" row, so the fixed head ends there.
  EXPECT_EQ(list->last_fixed, 1);
  EXPECT_EQ(list->attributes[1], 0x10);
  // Bit 0x02 is the DOS hidden attribute: a hidden file is listed all the same.
  EXPECT_EQ(list->attributes[2] & 0x02, 0x02);
  EXPECT_EQ(list->attributes[5] & 0x10, 0x10);
  EXPECT_EQ(list->entries[3].size, 5u);
  EXPECT_EQ(sim_.TakeOutput(),
            "\x1b[19;7H\x1b[37;7mNow reading directrys.... \n\x1b[0m"
            "\x1b[19;7H\x1b[37;7mDirectrys , file sorting      \n\x1b[0m");
}

// The search's own "." must be dropped, or the directory would stand twice beside the ".\" row
// that ReadEntryList writes itself.
TEST_F(EntryListTest, SubdirectoryListsUpperRowNotItself) {
  ASSERT_EQ(ChangeToPath("A:\\SUB"), 0);
  auto list = Read();
  EXPECT_STREQ(dir_, "A:\\SUB");
  EXPECT_EQ(NamesInOrder(*list, 0, list->last),
            (std::vector<std::string>{"HD SASI0 ???", ".\\", "..\\", "DEEPER\\", "IN.DAT"}));
  // Storing "..\" at index 2 moves the end of the head from 1 to 2, which keeps sorting away from
  // it.
  EXPECT_EQ(list->last_fixed, 2);
  EXPECT_EQ(list->entries[4].size, 300u);
}

// A file of 4 GiB or more keeps its whole size (a sparse file here).
TEST_F(EntryListTest, LargeFileKeepsItsWholeSize) {
  const std::string big = sim_.DriveDir('A') + "/SUB/BIG.ISO";
  SimPlatform::WriteFile(big, "");
  ASSERT_EQ(truncate(big.c_str(), 5368709121LL), 0);
  ASSERT_EQ(ChangeToPath("A:\\SUB"), 0);
  auto list = Read();
  const auto at = std::find(list->full_names, list->full_names + list->count, "BIG.ISO");
  ASSERT_NE(at, list->full_names + list->count);
  EXPECT_EQ(list->entries[at - list->full_names].size, 5368709121u);
}

TEST_F(EntryListTest, EmptySubdirectory) {
  ASSERT_EQ(ChangeToPath("A:\\EMPTY"), 0);
  auto list = Read();
  EXPECT_EQ(NamesInOrder(*list, 0, list->last),
            (std::vector<std::string>{"HD SASI0 ???", ".\\", "..\\"}));
  // Here last_fixed equals last, so nothing is left to sort.
  EXPECT_EQ(list->last_fixed, 2);
}

TEST_F(EntryListTest, UnreadableDirectoryListsTheHeadOnly) {
  ASSERT_EQ(ChangeToPath("A:\\EMPTY"), 0);
  // The directory vanishes while it is current, so the search finds nothing. The drive row and
  // ".\" are stored before the search starts and therefore survive.
  rmdir((sim_.DriveDir('A') + "/EMPTY").c_str());
  auto list = Read();
  EXPECT_EQ(NamesInOrder(*list, 0, list->last), (std::vector<std::string>{"HD SASI0 ???", ".\\"}));
  EXPECT_EQ(list->last_fixed, 1);
}

TEST_F(EntryListTest, LongNamesKeptWholeBesideTheShownForm) {
  std::string a = sim_.DriveDir('A');
  SimPlatform::WriteFile(a + "/a-very-long-host-file-name.tar.gz", "x");
  mkdir((a + "/a-long-directory-name").c_str(), 0777);
  auto list = Read();
  // The search lists bytes in order: lower-case names come last.
  ASSERT_EQ(list->last, 7);
  // Six rows come from the fixture, so the added names take 6 and 7. The "\" is taken off before
  // measuring and put back after the "~": 11 columns "a-long-dire", then "~\".
  EXPECT_EQ(list->full_names[6], "a-long-directory-name\\");
  EXPECT_STREQ(list->entries[6].name, "a-long-dire~\\");
  EXPECT_EQ(list->full_names[7], "a-very-long-host-file-name.tar.gz");
  EXPECT_STREQ(list->entries[7].name, "a-very-long~");
}

// Names are measured in the columns a terminal gives them: a wide
// character takes two, a combining mark none.
TEST(SetShownName, ShortensByColumns) {
  struct Case {
    const char* full;
    const char* shown;
  } cases[] = {
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
      {"ABCDEFGHI.TXT", "ABCDEFGHI.T~"},
      // 10 columns in 13 bytes: shown whole.
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"},
      // 12 columns: whole; 13 columns: five wide characters (10) and "~".
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e!",
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac~"},
      // A directory keeps its "\\" after the 12 columns.
      {"\xe5\x86\x99\xe7\x9c\x9f\xe5\x86\x99\xe7\x9c\x9f\xe5\x86\x99\xe7\x9c\x9f\\",
       "\xe5\x86\x99\xe7\x9c\x9f\xe5\x86\x99\xe7\x9c\x9f\xe5\x86\x99\xe7\x9c\x9f\\"},
      // Decomposed kana: the voiced mark takes no column and stays with its letter.
      {"\xe3\x81\x8b\xe3\x82\x99\xe3\x81\x8b\xe3\x82\x99\xe3\x81\x8b\xe3\x82\x99.txt",
       "\xe3\x81\x8b\xe3\x82\x99\xe3\x81\x8b\xe3\x82\x99\xe3\x81\x8b\xe3\x82\x99.txt"},
      // Accented letters: one column in two bytes each; 14 columns shortened.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9~"},
      // A byte that starts no character counts one column and is kept.
      {"\xff\xfe.bin", "\xff\xfe.bin"},
  };
  for (const Case& c : cases) {
    DirEntry e{};
    SetShownName(&e, c.full);
    EXPECT_STREQ(e.name, c.shown) << c.full;
  }
}

// The name has 14 columns but 1 + 80 + 13 = 94 bytes. The limit of 61 bytes is reached within the
// marks, long before 11 columns are, so this covers the byte limit rather than the column limit.
TEST(SetShownName, ManyCombiningMarksStillFitTheField) {
  std::string name = "a";
  for (int i = 0; i < 40; ++i) name += "\xcc\x81";  // U+0301, no column
  name += "bcdefghijklmn";
  DirEntry e{};
  SetShownName(&e, name);
  std::string shown = e.name;
  EXPECT_LT(shown.size(), sizeof e.name);
  EXPECT_EQ(shown.back(), '~');
  EXPECT_EQ(shown.substr(0, 3), "a\xcc\x81");  // no mark cut in two
  EXPECT_EQ(shown.size() % 2, 0u);             // "a", whole two-byte marks, "~"
}

// Names the browser could not show or hand back as they are stay out of
// the list: a "\\" (another path), control bytes (they act on the terminal).
TEST_F(EntryListTest, NamesWithABackslashOrControlBytesAreNotListed) {
  std::string a = sim_.DriveDir('A');
  // The escape sequences would set a scroll region and hide the cursor if they were printed as
  // part of a name.
  for (const char* name : {"we\\ird.txt", "s\x1b[3;6r", "h\x1b[?25l", "new\nline", "tab\tx"}) {
    SimPlatform::WriteFile(a + "/" + name, "x");
  }
  // A plain neighbour of "we\ird.txt". The count of exactly one below shows that ordinary names
  // still pass and that the other file is not listed with its "\" merely removed.
  SimPlatform::WriteFile(a + "/weird.txt", "x");
  auto list = Read();
  std::vector<std::string> names = NamesInOrder(*list, 0, list->last);
  for (const std::string& name : names) {
    EXPECT_EQ(name.find_first_of("\x1b\n\t"), std::string::npos) << name;
    EXPECT_NE(name, "we\\ird.txt");
  }
  EXPECT_EQ(std::count(names.begin(), names.end(), "weird.txt"), 1);
}

TEST_F(EntryListTest, FullDirectoryListsTheFirstEntries) {
  std::string big = sim_.DriveDir('A') + "/BIG";
  mkdir(big.c_str(), 0777);
  // Four padded digits make byte order equal to number order. Of the 1050 rows three go to the
  // head, which leaves 1047 files: F0000 to F1046.
  for (int i = 0; i < 1100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/F%04d", i);
    SimPlatform::WriteFile(big + name, "");
  }
  ASSERT_EQ(ChangeToPath("A:\\BIG"), 0);
  auto list = Read();
  EXPECT_EQ(list->count, kMaxEntries);
  EXPECT_EQ(list->last, kMaxEntries - 1);
  // One drive row, ".\" and "..\" come first; the search then gives F0000 on.
  EXPECT_EQ(list->full_names[3], "F0000");
  EXPECT_EQ(list->full_names[kMaxEntries - 1], "F1046");
}

// The search results are made by hand and passed straight to StoreFoundEntry, so the attribute
// bytes are exactly those under test.
TEST_F(EntryListTest, VolumeLabelsGrowTheHeadAndLongNameSlotsAreDropped) {
  auto list = NewTestList();
  AddTestEntry(list.get(), ".\\", 0x10);
  list->last_fixed = 0;
  FindData label{};
  label.attributes = 0x08;
  std::snprintf(label.name, sizeof label.name, "DISK1");
  FindData slot{};
  slot.attributes = 0x0F;
  std::snprintf(slot.name, sizeof slot.name, "junk");
  FindData file{};
  file.attributes = 0x20;
  std::snprintf(file.name, sizeof file.name, "A.TXT");
  StoreFoundEntry(list.get(), label);
  EXPECT_EQ(list->last_fixed, 1);
  // The slot has the label bit too, so it enters the label branch. It is written at index 2 but
  // not counted, and last_fixed becomes 2 - 1 = 1. The next file then overwrites index 2.
  StoreFoundEntry(list.get(), slot);
  EXPECT_EQ(list->count, 2);
  EXPECT_EQ(list->last_fixed, 1);
  StoreFoundEntry(list.get(), file);
  EXPECT_EQ(list->count, 3);
  EXPECT_EQ(list->full_names[2], "A.TXT");
  EXPECT_EQ(list->last_fixed, 1);
}

TEST_F(EntryListTest, ChangeToPathTakesEitherCaseAndReportsFailure) {
  sim_.AddDrive('B');
  mkdir((sim_.DriveDir('B') + "/X").c_str(), 0777);
  // A small "b" is 0x62, and 0x62 - 0x40 = 34 lies above 26, so 0x20 is taken off to give drive 2.
  // A capital "B" gives 2 at once.
  EXPECT_EQ(ChangeToPath("b:\\X"), 0);
  EXPECT_EQ(Plat().CurrentDrive(), 2);
  char dir[kPathBytes];
  Plat().GetCurrentDir(0, dir, sizeof dir);
  EXPECT_STREQ(dir, "B:\\X");
  // Empties the captured output so that the comparison below sees the error text alone.
  sim_.TakeOutput();
  EXPECT_EQ(ChangeToPath("A:\\NOPE"), 1);
  EXPECT_EQ(sim_.TakeOutput(), "Path error    == 'A:\\NOPE' ");
  EXPECT_EQ(Plat().CurrentDrive(), 1);  // the drive selection stays
}

}  // namespace
}  // namespace karv
