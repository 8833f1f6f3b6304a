/*
 * Pins the exact terminal bytes of the list drawing and the fixed-width texts it is built from.
 * The text tests pass a buffer of the promised width plus the NUL and compare the string. The
 * drawing tests set up a SimPlatform, call a draw function and check what TakeOutput returns;
 * taking the output also empties it, so the next check sees just the calls made since. The
 * expected escape sequences hold absolute screen positions that follow from one shared panel
 * corner.
 */
#include "wq4/draw.h"

#include <gtest/gtest.h>

#include "platform/sim_platform.h"
#include "wq4/lists_test_support.h"

namespace karv {
namespace {

// Panel corner used by menu mode for the source browser.
constexpr int kX = 3;
// With the corner at (3, 8) the cells start at columns 5, 18, 31 and 44 in rows 9 to 18, the
// detail line is row 19 and the page indicator sits at row 8, column 50. The expected strings
// spell these numbers out, so changing either constant means rewriting them.
constexpr int kY = 8;

// The blanking that opens a page draw: 52 spaces, four cells of 13, on each of rows 9 to 18. The
// rows follow kY, but column 5 is a literal that must stay equal to kX + 2.
std::string Clears() {
  std::string s;
  for (int row = kY + 1; row <= kY + 10; ++row) {
    s += "\x1b[" + std::to_string(row) + ";5H" + std::string(52, ' ');
  }
  return s;
}

// The cases straddle the switches of unit: 9,999,999,999 is the last size shown in bytes.
// 102,399,999,999 / 1024 rounds down to 99,999,999, the last count of KB with eight digits; one
// byte more gives 100,000,000, which is too wide, so the size moves on to MB and 97,656.25 shows
// as 97,656.
TEST(SizeText, GroupsDigitsByThree) {
  struct Case {
    uint64_t size;
    const char* text;
  } cases[] = {
      {1234567, "    1,234,567"},
      {1000, "        1,000"},
      {0, "            0"},
      {999, "          999"},
      {2147483647, "2,147,483,647"},
      {4294967295u, "4,294,967,295"},
      {123456, "      123,456"},
      // Ten digits of bytes fit the column, 4 GiB and more among them.
      {4294967296u, "4,294,967,296"},
      {5368709121u, "5,368,709,121"},
      {9999999999u, "9,999,999,999"},
      // Larger: whole units of 1024, rounded down, in the first unit that
      // fits eight digits.
      {10000000000u, " 9,765,625 KB"},
      {12884901888u, "12,582,912 KB"},
      {102399999999u, "99,999,999 KB"},
      {102400000000u, "    97,656 MB"},
      {1099511627776000u, " 1,024,000 GB"},
      {9223372036854775807u, " 8,388,607 TB"},
      {18446744073709551615u, "16,777,215 TB"},
  };
  for (const Case& c : cases) {
    char out[14];
    SizeText(c.size, out);
    EXPECT_STREQ(out, c.text) << c.size;
  }
}

// The letters stand for bits 0x20 down to 0x01, so 0x21 sets the first and the last. The drive row
// bit 0x80 has no letter and leaves six dashes.
TEST(AttributeText, LettersInOrderADVSHR) {
  struct Case {
    uint8_t attributes;
    const char* text;
  } cases[] = {{0x21, "A----R"}, {0x22, "A---H-"}, {0x10, "-D----"}, {0x3F, "ADVSHR"},
               {0x80, "------"}, {0x08, "--V---"}, {0x04, "---S--"}, {0x00, "------"}};
  for (const Case& c : cases) {
    char out[7];
    AttributeText(c.attributes, out);
    EXPECT_STREQ(out, c.text) << int(c.attributes);
  }
}

// The bytes with two bits set fix the order of the rules: 0x18 is label and directory and takes
// the label's 31, 0x12 is directory and hidden and takes the directory's 36. The archive bit has
// no colour of its own, so 0x20 matches 0x00 and 0x22 goes by its hidden bit.
TEST(EntryColour, FirstMatchingRuleDecides) {
  struct Case {
    uint8_t attributes;
    int colour;
  } cases[] = {{0x08, 31}, {0x18, 31}, {0x80, 37}, {0x10, 36}, {0x12, 36},
               {0x01, 32}, {0x22, 32}, {0x04, 32}, {0x20, 33}, {0x00, 33}};
  for (const Case& c : cases) EXPECT_EQ(EntryColour(c.attributes), c.colour) << int(c.attributes);
}

TEST(DriveKindsText, EveryCode) {
  struct Case {
    uint8_t interface, media, display;
    const char* text;
  } cases[] = {
      {0, 0, 4, "     FD   Unknown "}, {1, 1, 2, "SASI HD      OK   "},
      {2, 2, 1, "SCSI MO   No media"}, {3, 3, 3, "IDE  RAM  Accident"},
      {9, 4, 0, " ?   CD           "}, {0, 5, 4, "     ---- Unknown "},
      {0, 6, 4, "     ??   Unknown "},
  };
  for (const Case& c : cases) {
    DriveInfo info{};
    info.interface = c.interface;
    info.media = c.media;
    info.display = c.display;
    char out[19];
    DriveKindsText(info, out);
    EXPECT_STREQ(out, c.text);
  }
}

// A drive row takes its letter from its position, here 0 for "A:", and switches to colour 35 for
// its text. The fifth entry wraps to row 10. Short names carry no padding, which works because the
// area was blanked first.
TEST(DrawEntryPage, DrawsCellsColoursAndIndicator) {
  SimPlatform sim;
  auto list = NewTestList();
  AddTestEntry(list.get(), "1M FD0 ???", 0x80);
  AddTestEntry(list.get(), ".\\", 0x10);
  AddTestEntry(list.get(), "..\\", 0x10);
  AddTestEntry(list.get(), "SUB\\", 0x10);
  AddTestEntry(list.get(), "A.TXT", 0x20);
  AddTestEntry(list.get(), "DISK1", 0x08);
  DrawEntryPage(*list, list->last, 0, kX, kY);
  EXPECT_EQ(sim.TakeOutput(), Clears() +
                                  "\x1b[37m\x1b[9;5HA:\x1b[35m1M FD0 ???"
                                  "\x1b[36m\x1b[9;18HThis dir   "
                                  "\x1b[36m\x1b[9;31HUpper dir"
                                  "\x1b[36m\x1b[9;44HSUB\\"
                                  "\x1b[33m\x1b[10;5HA.TXT"
                                  "\x1b[31m\x1b[10;18HDISK1"
                                  "\x1b[0m\x1b[8;50H 01/01");
}

TEST(DrawEntryPage, PageIndicatorAndShortLastPage) {
  SimPlatform sim;
  auto list = NewTestList();
  for (int i = 0; i < 41; ++i) AddTestEntry(list.get(), "F" + std::to_string(i), 0x20);
  ASSERT_EQ(list->last, 40);
  DrawEntryPage(*list, 40, 0, kX, kY);
  std::string first = sim.TakeOutput();
  // Position 39 is the last cell of a page: row 9 + 39 / 4 = 18, column 5 + 13 * 3 = 44.
  EXPECT_NE(first.find("\x1b[18;44HF39"), std::string::npos);
  EXPECT_EQ(first.find("F40"), std::string::npos);
  // The indicator comes last, and its cursor move (7 bytes) and text (6 bytes) make up the 13
  // compared.
  EXPECT_EQ(first.substr(first.size() - 13), "\x1b[8;50H 01/02");
  DrawEntryPage(*list, 40, 1, kX, kY);
  EXPECT_EQ(sim.TakeOutput(), Clears() + "\x1b[33m\x1b[9;5HF40\x1b[0m\x1b[8;50H 02/02");
}

TEST(DrawCursorEntry, EachKindOfEntry) {
  SimPlatform sim;
  // DOS packing: the year counts from 1980 and seconds are stored halved, so these two values read
  // back as 96/02/12 and 01:22:20.
  constexpr uint16_t kDate = (1996 - 1980) << 9 | 2 << 5 | 12;
  constexpr uint16_t kTime = 1 << 11 | 22 << 5 | 10;
  struct Case {
    const char* what;
    int position;
    const char* name;
    uint8_t attributes;
    uint64_t size;
    std::string expected;
  } cases[] = {
      {"upper", 2, "..\\", 0x10, 0,
       "\x1b[7;36m\x1b[9;31HUpper dir\x1b[19;5HUpper dir      < DIR >     96/02/12 01:22:20  -D----"
       "\x1b[0m\x1b[9;31H"},
      {"this", 1, ".\\", 0x10, 0,
       "\x1b[7;36m\x1b[9;18HThis dir   \x1b[19;5HThis dir       < DIR >     96/02/12 01:22:20  "
       "-D----"
       "\x1b[0m\x1b[9;18H"},
      {"directory", 5, "SUB\\", 0x10, 0,
       "\x1b[7;36m\x1b[10;18HSUB\\\x1b[19;5HSUB\\           < DIR >     96/02/12 01:22:20  -D----"
       "\x1b[0m\x1b[10;18H"},
      {"label", 6, "DISK1", 0x08, 0,
       "\x1b[7;31m\x1b[10;31HDISK1\x1b[19;5HDISK1          < VOL >     96/02/12 01:22:20  --V---"
       "\x1b[0m\x1b[10;31H"},
      {"hidden file", 45, ".profile", 0x22, 1234567,
       "\x1b[7;32m\x1b[10;18H.profile\x1b[19;5H.profile        1,234,567  96/02/12 01:22:20  A---H-"
       "\x1b[0m\x1b[10;18H"},
      {"plain file", 39, "BIG.LZH", 0x20, 2147483647,
       "\x1b[7;33m\x1b[18;44HBIG.LZH\x1b[19;5HBIG.LZH     2,147,483,647  96/02/12 01:22:20  A-----"
       "\x1b[0m\x1b[18;44H"},
      // The whole size of a file of 4 GiB or more; larger, a unit in the same width.
      {"file of 5 GiB", 39, "DVD.ISO", 0x20, 5368709120u,
       "\x1b[7;33m\x1b[18;44HDVD.ISO\x1b[19;5HDVD.ISO     5,368,709,120  96/02/12 01:22:20  A-----"
       "\x1b[0m\x1b[18;44H"},
      {"file of 12 GiB", 39, "DISK.IMG", 0x20, 12884901888u,
       "\x1b[7;33m\x1b[18;44HDISK.IMG\x1b[19;5HDISK.IMG    12,582,912 KB  96/02/12 01:22:20  A-----"
       "\x1b[0m\x1b[18;44H"},
      // Wide characters take two columns: the name field stays 12 wide.
      {"wide name", 39, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", 0x20, 3,
       "\x1b[7;33m\x1b[18;44H\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt\x1b[19;5H"
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt              3  96/02/12 01:22:20  A-----"
       "\x1b[0m\x1b[18;44H"},
      {"wide directory", 5, "\xe5\x86\x99\xe7\x9c\x9f\\", 0x10, 0,
       "\x1b[7;36m\x1b[10;18H\xe5\x86\x99\xe7\x9c\x9f\\\x1b[19;5H"
       "\xe5\x86\x99\xe7\x9c\x9f\\          < DIR >     96/02/12 01:22:20  -D----"
       "\x1b[0m\x1b[10;18H"},
  };
  // Positions count over the whole list, so 45 lands in the cell of 45 - 40 = 5, row 10, column
  // 18. Each expected string ends with the reset and a move back to the cell, where the cursor
  // must rest.
  for (const Case& c : cases) {
    DirEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", c.name);
    e.date = kDate;
    e.time = kTime;
    e.size = c.size;
    DrawCursorEntry(c.position, e, c.attributes, kX, kY);
    EXPECT_EQ(sim.TakeOutput(), c.expected) << c.what;
  }
}

// ReadEntryList zeroes the this-directory row and sets no time on it. A zero date unpacks to year
// 1980, month 0 and day 0, and is shown as it is.
TEST(DrawCursorEntry, ThisDirectoryRowShowsZeroDate) {
  SimPlatform sim;
  DirEntry e{};
  std::snprintf(e.name, sizeof e.name, ".\\");
  DrawCursorEntry(1, e, 0x10, kX, kY);
  EXPECT_NE(sim.TakeOutput().find("< DIR >     80/00/00 00:00:00  -D----"), std::string::npos);
}

// A directory entry's name holding C1 controls (raw, or U+009B in UTF-8)
// or DEL reaches the terminal with each of them as "?", under either locale.
TEST(DrawCursorEntry, ControlBytesOfANameShowAsQuestionMarks) {
  for (bool utf8 : {false, true}) {
    SimPlatform sim;
    sim.SetUtf8(utf8);
    sim.SetTerminal(true);
    DirEntry e{};
    std::snprintf(e.name, sizeof e.name,
                  "a\x9b"
                  "2J\xc2\x9d\x7f.x");
    e.size = 1;
    DrawCursorEntry(0, e, 0x20, kX, kY);
    const std::string out = sim.TakeOutput();
    EXPECT_NE(out.find("a?2J??.x"), std::string::npos) << utf8 << ": " << out;
    for (const char* c : {"\x9b", "\x9d", "\x7f"}) {
      EXPECT_EQ(out.find(c), std::string::npos) << utf8 << ": " << out;
    }
  }
}

TEST(DrawCursorEntry, DriveRowWithKinds) {
  SimPlatform sim;
  DirEntry e{};
  std::snprintf(e.name, sizeof e.name, "HD SCSI0 ???");
  // The fields are kind, status, removable, interface, media and display in declaration order; the
  // last three, 2, 1 and 4, give "SCSI HD   Unknown". Position 2 supplies the letter "C:".
  e.drive = DriveInfo{0xA0, 0xFF, 1, 2, 1, 4};
  DrawCursorEntry(2, e, 0x80, kX, kY);
  EXPECT_EQ(sim.TakeOutput(),
            "\x1b[7;37m\x1b[9;31HC:\x1b[7;35mHD SCSI0 ???"
            "\x1b[19;5H\x1b[47mC:\x1b[7;35mHD SCSI0 ??? <Drive>   SCSI HD   Unknown    ------"
            "\x1b[0m\x1b[9;31H");
}

TEST(DrawCursorEntry, ShortenedLongNameKeepsTheDetailLineWidth) {
  SimPlatform sim;
  DirEntry e{};
  SetShownName(&e, "a-very-long-host-file-name.tar.gz");
  EXPECT_STREQ(e.name, "a-very-long~");
  DrawCursorEntry(4, e, 0x20, kX, kY);
  std::string out = sim.TakeOutput();
  // Skips the 7 bytes of the cursor move itself.
  size_t from = out.find("\x1b[19;5H") + 7;
  size_t to = out.find("\x1b[0m", from);
  // Bytes equal columns here, as the name is ASCII and no colour change falls inside the line: 12
  // name, 13 size, 2 blanks, 17 date and time, 2 blanks, 6 attributes.
  EXPECT_EQ(to - from, 52u) << out;
}

// The limit is 12 columns without the directory's "\", which is put back after the "~". Five wide
// characters and ".txt" take 14 columns, so 11 are kept: the ten wide columns and the ".".
TEST(SetShownName, ShortensLongNamesOnly) {
  struct Case {
    const char* full;
    const char* shown;
  } cases[] = {
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
      {"ABCDEFGHIJKL\\", "ABCDEFGHIJKL\\"},
      {"ABCDEFGHI.TXT", "ABCDEFGHI.T~"},
      {"ABCDEFGHIJKLM\\", "ABCDEFGHIJK~\\"},
      // Four wide characters and ".txt" take 12 columns: shown whole.
      {"\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88.txt",
       "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88.txt"},
      {"\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a.txt",
       "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a.~"},
  };
  for (const Case& c : cases) {
    DirEntry e{};
    SetShownName(&e, c.full);
    EXPECT_STREQ(e.name, c.shown) << c.full;
  }
}

// Unlike a page draw, each call ends with its own colour reset. Position 46 falls in cell 6 of its
// page, row 10, column 31.
TEST(DrawPlainEntry, CellInItsColour) {
  SimPlatform sim;
  DrawPlainEntry(5, "A.TXT", 0x20, kX, kY);
  DrawPlainEntry(1, "1M FD0 ???", 0x80, kX, kY);
  DrawPlainEntry(46, "..\\", 0x10, kX, kY);
  EXPECT_EQ(sim.TakeOutput(),
            "\x1b[33m\x1b[10;18HA.TXT\x1b[0m"
            "\x1b[37m\x1b[9;18HB:\x1b[35m1M FD0 ???\x1b[0m"
            "\x1b[36m\x1b[10;31HUpper dir\x1b[0m");
}

}  // namespace
}  // namespace karv
