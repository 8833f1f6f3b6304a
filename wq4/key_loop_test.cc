#include "wq4/key_loop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/full_screen.h"
#include "platform/sim_platform.h"
#include "ui/boxes.h"
#include "wq4/draw.h"
#include "wq4/entry_sort.h"
#include "wq4/lists_test_support.h"

namespace karv {
namespace {

// The expected escapes depend on the panel's place: row 8 in "\x1b[8;50H" is kY, and the
// single-entry notice's row 15 is kY + 7. A change here must be carried into those strings.
constexpr int kX = 3;
constexpr int kY = 8;

// One drive row, the this-directory row (position 1) and files up to last.
std::unique_ptr<EntryList> FileList(int last) {
  // A file's name carries its own number, so position 2 is F2 as long as the order is untouched.
  // FileList(1) gives just the two fixed rows, for tests that add their files by hand.
  auto list = NewTestList();
  AddTestEntry(list.get(), "HD SCSI0 ???", 0x80);
  AddTestEntry(list.get(), ".\\", 0x10);
  while (list->last < last) AddTestEntry(list.get(), "F" + std::to_string(list->count), 0x20);
  list->last_fixed = 1;
  return list;
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one byte after the last hit, so overlapping matches would count too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each string lists keys that must map to the same command. The last row holds keys that set none:
// the loop relies on None to keep the earlier command pending while a sort key works.
TEST(CommandOfKey, KeyTable) {
  struct Case {
    const char* keys;
    ListCommand command;
  } cases[] = {
      {"\r", ListCommand::Select},        {"\x1bQq", ListCommand::Quit},
      {" ", ListCommand::Move},           {"14Uu", ListCommand::Previous},
      {"36Oo", ListCommand::Next},        {"25Ii", ListCommand::RowDown},
      {"8", ListCommand::RowUp},          {"7", ListCommand::PageForward},
      {"9", ListCommand::PageBack},       {"Hh", ListCommand::Help},
      {"Mm", ListCommand::MakeDirectory}, {"NnTtSsEeXxZ0\n", ListCommand::None},
  };
  for (const Case& c : cases) {
    for (const char* k = c.keys; *k; ++k) EXPECT_EQ(CommandOfKey(*k), c.command) << *k;
  }
}

// One scripted run over FileList(last). The result is position + 1 for Enter, the same negated for
// Space, and 9999 for a quit; what only labels a failure.
struct MoveCase {
  const char* what;
  int last;
  const char* keys;
  int result;
};

class KeyLoopMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(KeyLoopMoves, EndsOnTheExpectedPosition) {
  const MoveCase& c = GetParam();
  SimPlatform sim;
  auto list = FileList(c.last);
  sim.AddKeys(c.keys);
  EXPECT_EQ(BrowserKeyLoop(c.last, list.get(), kX, kY, 0, 1), c.result) << c.what;
  // An empty queue proves that the loop did not return before the script's last key.
  EXPECT_EQ(sim.KeysLeft(), 0u) << c.what;
}

// The numbers follow from pages of 40 entries in rows of four, with the cursor starting on
// position 1. With last 10, "222" goes 1, 5, 9 and then stops at 10 instead of 13, giving 11. With
// last 50, "7" goes to 41, nine Next keys reach 50, the tenth wraps to the page's first, 40, and
// two more end on 42, giving 43. Previous wraps within the page in the same way: with last 80,
// "44" goes 1, 0, 39.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyLoopMoves,
    ::testing::Values(MoveCase{"starts on the this-directory row", 40, "\r", 2},
                      MoveCase{"space", 40, " ", -2}, MoveCase{"esc", 40, "\x1b", 9999},
                      MoveCase{"q", 40, "q", 9999}, MoveCase{"Q", 40, "Q", 9999},
                      MoveCase{"next", 40, "6\r", 3},
                      MoveCase{"other key repeats the pending command", 40, "6Z\r", 4},
                      MoveCase{"no pending command, other key", 40, "Z\r", 2},
                      MoveCase{"page forward stops at the last entry", 40, "66667\r", 41},
                      MoveCase{"page forward twice", 40, "666677\r", 41},
                      MoveCase{"page forward then back", 80, "79\r", 2},
                      MoveCase{"page back on the first page", 40, "9\r", 1},
                      MoveCase{"next wraps to the page's first", 10, "6666666666\r", 1},
                      MoveCase{"previous wraps to the page's last", 10, "44\r", 11},
                      MoveCase{"previous wraps on a full page", 80, "44\r", 40},
                      MoveCase{"row down stops at the page's last", 10, "222\r", 11},
                      MoveCase{"row up stops at the page's first", 40, "8\r", 1},
                      MoveCase{"row up", 40, "2228\r", 10},
                      MoveCase{"letters move too", 40, "OoIU\r", 7},
                      MoveCase{"ten-key digits", 40, "3515\r", 10},
                      MoveCase{"movement stays on page two", 80, "76666666666\r", 52},
                      MoveCase{"next wraps on the second page", 50, "7666666666666\r", 43}));

// Entries 0 to 40 need two pages, the second holding one entry. The count of one for each page
// header shows that the four Next moves did not draw the whole page again.
TEST(KeyLoop, PageForwardDrawsTheSecondPage) {
  SimPlatform sim;
  auto list = FileList(40);
  sim.AddKeys("66667\r");
  ASSERT_EQ(BrowserKeyLoop(40, list.get(), kX, kY, 0, 1), 41);
  std::string out = sim.Output();
  EXPECT_EQ(Occurrences(out, "\x1b[8;50H 01/02"), 1);
  EXPECT_EQ(Occurrences(out, "\x1b[8;50H 02/02"), 1);
}

// The highlighted entry must be the very last output, so the tail of the loop's output is
// compared. The order is still the identity here, so position 2 after "6" is also entry 2.
TEST(KeyLoop, SelectionRedrawsTheCursorHighlighted) {
  for (const char* key : {"\r", " ", "\x1b"}) {
    SimPlatform sim;
    auto list = FileList(10);
    sim.AddKeys(std::string("6") + key);
    BrowserKeyLoop(10, list.get(), kX, kY, 0, 1);
    std::string out = sim.TakeOutput();
    DrawCursorEntry(2, list->entries[2], list->attributes[2], kX, kY);
    std::string highlighted = sim.TakeOutput();
    ASSERT_GE(out.size(), highlighted.size());
    EXPECT_EQ(out.substr(out.size() - highlighted.size()), highlighted) << int(key[0]);
  }
}

// A resize or a resume is no key: the pending command does not run again,
// the screen is drawn whole (the layers under the list, the page, the
// cursor's entry) and the cursor stays where it was.
TEST(KeyLoop, AScreenChangeDrawsTheWholeScreenAndKeepsTheCursor) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  // The 16 is the byte length of the marker text and must follow it. The layer stands for whatever
  // lies under the list and stays registered until the test ends.
  ScreenLayer under([] { Plat().WriteOut("<menu and frame>", 16); });
  auto list = FileList(50);
  // "6" goes to 2 and "7" to 42, so Enter gives 43. Had the change repeated the pending page
  // forward, the cursor would have stopped at 50 and the result would be 51.
  sim.AddKeys("67");
  sim.AddScreenChange(100, 30);
  sim.AddKeys("\r");
  ASSERT_EQ(BrowserKeyLoop(50, list.get(), kX, kY, 0, 1), 43);
  const std::string out = sim.TakeOutput();
  // The expected screen is built in the order the redraw must follow: page index 1, which starts
  // at position 40, then the cursor's entry on top of it.
  DrawEntryPage(*list, 50, 1, kX, kY);
  DrawCursorEntry(42, list->entries[42], list->attributes[42], kX, kY);
  const std::string whole = "\x1b[0m\x1b[2J<menu and frame>" + sim.TakeOutput();
  const size_t at = out.find("\x1b[0m\x1b[2J");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.substr(at, whole.size()), whole);
  EXPECT_EQ(Occurrences(out, "<menu and frame>"), 1);
}

// A box the list opens (the help box) is drawn again over the page as it
// stood: the cursor's entry plain, its detail line kept.
TEST(KeyLoop, AChangeUnderABoxDrawsThePageAndTheBoxAgain) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  ScreenLayer under([] { Plat().WriteOut("<menu and frame>", 16); });
  auto list = FileList(10);
  // The change arrives while the help box waits for a key. Space then closes the box and Esc quits
  // the loop.
  sim.AddKeys("6h");
  sim.AddScreenChange();
  sim.AddKeys(" \x1b");
  ASSERT_EQ(BrowserKeyLoop(10, list.get(), kX, kY, 0, 1), kLoopQuit);
  const std::string out = sim.TakeOutput();
  // Drawing the cursor's entry and then the same entry plain gives the state under an open box:
  // the first call leaves the detail line, the second takes away the highlight.
  DrawEntryPage(*list, 10, 0, kX, kY);
  DrawCursorEntry(2, list->entries[2], list->attributes[2], kX, kY);
  DrawPlainEntry(2, list->entries[2].name, list->attributes[2], kX, kY);
  const std::string page = sim.TakeOutput();
  // ShowKeyHelpBox waits for a key, so one is queued before the direct call.
  sim.AddKey(0x20);
  ShowKeyHelpBox(kX, kY);
  std::string help = sim.TakeOutput();
  help.resize(help.size() - 4);  // the box's closing "\e[0m"
  const std::string whole = "\x1b[0m\x1b[2J<menu and frame>" + page + help;
  EXPECT_EQ(Occurrences(out, whole), 1) << out;
}

// Too small a window: the notice, its keys dropped, then the whole screen.
TEST(KeyLoop, KeysAtTheNoticeAreDropped) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  auto list = FileList(10);
  sim.AddKeys("6");
  sim.AddScreenChange(60, 20);
  // Any of these keys would show if it got through: the sixes would move the cursor, and Enter,
  // Space, Esc or q would end the loop early. With them dropped, the cursor stays on 2 and the
  // final Enter gives 3.
  sim.AddKeys("66\r \x1bq");
  sim.AddScreenChange(80, 25);
  sim.AddKeys("\r");
  EXPECT_EQ(BrowserKeyLoop(10, list.get(), kX, kY, 0, 1), 3);
  const std::string out = sim.Output();
  EXPECT_EQ(Occurrences(out, "karv needs a terminal of 80x25; this one is 60x20."), 1);
  // One header comes from the start and one from the redraw after the window has grown back.
  EXPECT_EQ(Occurrences(out, "\x1b[8;50H 01/01"), 2);
}

// Two drive rows take positions 0 and 1, so with last_fixed 2 the cursor starts on position 2 and
// Enter at once gives 3.
TEST(KeyLoop, StartsAfterTheDriveRows) {
  SimPlatform sim;
  auto list = NewTestList();
  AddTestEntry(list.get(), "HD SCSI0 ???", 0x80);
  AddTestEntry(list.get(), "1M FD0 ???", 0x80);
  AddTestEntry(list.get(), ".\\", 0x10);
  AddTestEntry(list.get(), "A", 0x20);
  sim.AddKeys("\r");
  EXPECT_EQ(BrowserKeyLoop(list->last, list.get(), kX, kY, 0, 2), 3);
  EXPECT_NE(sim.Output().find("\x1b[8;50H 01/01"), std::string::npos);
}

// A sort key sets no command of its own, so the pending Next runs once more after the sort.
TEST(KeyLoop, SortKeyAfterNextSortsAndMovesOnce) {
  SimPlatform sim;
  auto list = FileList(1);
  AddTestEntry(list.get(), "C", 0x20);
  AddTestEntry(list.get(), "A", 0x20);
  AddTestEntry(list.get(), "B", 0x20);
  sim.AddKeys("6N\r");
  // "6" moves to 2, "N" sorts A B C and repeats Next: position 3 holds B.
  EXPECT_EQ(BrowserKeyLoop(list->last, list.get(), kX, kY, 0, 1), 4);
  EXPECT_EQ(NamesInOrder(*list, 2, 4), (std::vector<std::string>{"A", "B", "C"}));
}

// Sizes rise from NEW.M to OLD.Z while dates fall, and the extensions give a third order, so no
// two sort keys agree. "X" reverses the sort in force: "SX" turns the size order round and "SXX"
// restores it. No command is pending, so these keys move nothing.
TEST(KeyLoop, SortKeysByDateSizeAndExtension) {
  struct Case {
    const char* keys;
    std::vector<std::string> order;
  } cases[] = {
      {"T\r", {"OLD.Z", "MID.A", "NEW.M"}},   {"S\r", {"NEW.M", "MID.A", "OLD.Z"}},
      {"E\r", {"MID.A", "NEW.M", "OLD.Z"}},   {"SX\r", {"OLD.Z", "MID.A", "NEW.M"}},
      {"SXX\r", {"NEW.M", "MID.A", "OLD.Z"}},
  };
  for (const Case& c : cases) {
    SimPlatform sim;
    auto list = FileList(1);
    AddTestEntry(list.get(), "NEW.M", 0x20, 1, 300);
    AddTestEntry(list.get(), "OLD.Z", 0x20, 3, 100);
    AddTestEntry(list.get(), "MID.A", 0x20, 2, 200);
    sim.AddKeys(c.keys);
    BrowserKeyLoop(list->last, list.get(), kX, kY, 0, 1);
    EXPECT_EQ(NamesInOrder(*list, 2, 4), c.order) << c.keys;
  }
}

// Mode 0x1000 has a directory sort of 1 and a file sort of 0, so "X" has no file key to reverse.
// The order is taken after ArrangeEntries, with directories ahead of files, and has to survive the
// loop.
TEST(KeyLoop, ReverseWithoutFileKeyKeepsTheFiles) {
  SimPlatform sim;
  auto list = FileList(1);
  AddTestEntry(list.get(), "C", 0x20);
  AddTestEntry(list.get(), "ZDIR\\", 0x10);
  AddTestEntry(list.get(), "A", 0x20);
  AddTestEntry(list.get(), "ADIR\\", 0x10);
  ArrangeEntries(list->last, list.get(), 1, 0x1000);
  std::vector<std::string> before = NamesInOrder(*list, 2, list->last);
  EXPECT_EQ(before, (std::vector<std::string>{"ADIR\\", "ZDIR\\", "A", "C"}));
  sim.AddKeys("XX\r");
  BrowserKeyLoop(list->last, list.get(), kX, kY, 0x1000, 1);
  EXPECT_EQ(NamesInOrder(*list, 2, list->last), before);
}

TEST(KeyLoop, HelpIsPendingAndRepeats) {
  SimPlatform sim;
  auto list = FileList(10);
  // "H" opens the box (Space closes it), "Z" repeats Help, Enter selects.
  sim.AddKeys("H Z \r");
  EXPECT_EQ(BrowserKeyLoop(10, list.get(), kX, kY, 0, 1), 2);
  EXPECT_EQ(Occurrences(sim.Output(), "==  Key operation =="), 2);
  // Both Spaces went to the boxes; one read by the loop would have returned -2 and left keys
  // behind.
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

// The loop reads just the "m"; the dialog takes the name and its Enter from the same queue, and
// the loop then returns without another key.
TEST(KeyLoop, MakeDirectoryKeyRunsTheDialog) {
  SimPlatform sim;
  auto list = FileList(10);
  sim.AddKeys("mNEWDIR\r");
  EXPECT_EQ(BrowserKeyLoop(10, list.get(), kX, kY, 0, 1), 9998);
  struct stat st;
  EXPECT_EQ(stat((sim.DriveDir('A') + "/NEWDIR").c_str(), &st), 0);
}

TEST(KeyLoop, SingleEntryListShowsNoticeAndReturnsMinusOne) {
  SimPlatform sim;
  auto list = NewTestList();
  AddTestEntry(list.get(), ".\\", 0x10);
  // This key answers the notice, not the loop: the call returns -1 without moving a cursor.
  sim.AddKeys("x");
  EXPECT_EQ(BrowserKeyLoop(0, list.get(), kX, kY, 0, 0), -1);
  EXPECT_NE(
      sim.Output().find("\x1b[15;0H\x8a\x59\x93\x96\x82\xb7\x82\xe9\x82\xe0\x82\xcc\x82\xaa\x97\x4c"
                        "\x82\xe8\x82\xdc\x82\xb9\x82\xf1Hit any key ......        "),
      std::string::npos);
}

}  // namespace
}  // namespace karv
