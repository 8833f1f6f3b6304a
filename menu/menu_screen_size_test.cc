// Menu mode in a window of another size than the DOS console's 80x25, and
// after a resize or a resume.
#include <gtest/gtest.h>

#include <string>

#include "app/run_settings.h"
#include "menu/menu.h"
#include "menu/menu_screen.h"
#include "menu/menu_test_support.h"
#include "platform/platform.h"
#include "platform/screen_model_test_support.h"

namespace karv {
namespace {

const char kStartLine[] =
    "\n\n\t\t\x81\x9A\x83\x81\x83\x6A\x83\x85\x81\x5B\x83\x82\x81\x5B\x83\x68\x8B\x4E\x93\xAE\x81"
    "\x9A"
    "\n\n";

std::string Notice(const char* size) {
  return std::string("\x1b[0m\x1b[2Jkarv needs a terminal of 80x25; this one is ") + size + ".";
}

class MenuScreenSize : public MenuTest {
 protected:
  int Run() {
    int rc = RunMenuToEnd();
    EXPECT_EQ(sim_.KeysLeft(), 0u);
    return rc;
  }
};

// Started in 60x20: the notice instead of the menu, the keys typed there
// change nothing, and the menu comes whole once the window holds it.
TEST_F(MenuScreenSize, NoticeUntilTheWindowHoldsTheMenu) {
  sim_.SetScreenSize(60, 20);
  sim_.AddKeys("6 2G");
  sim_.AddScreenChange(80, 24);
  sim_.AddKeys("6");
  sim_.AddScreenChange(80, 25);
  sim_.AddKeys("q");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(settings().command, Command::Divide);
  const std::string screen = Screen(0);
  EXPECT_EQ(sim_.TakeOutput(), kStartLine + Notice("60x20") + Notice("80x24") + screen + screen);
}

TEST_F(MenuScreenSize, QuitKeysAtTheNoticeEndTheRun) {
  for (const char* key : {"\x1b", "Q", "q"}) {
    sim_.SetScreenSize(79, 25);
    sim_.AddKeys(std::string("2") + key);
    EXPECT_EQ(Run(), 0) << key;
    EXPECT_EQ(sim_.TakeOutput(), kStartLine + Notice("79x25") + "\n") << key;
  }
}

// A resize, to a larger window too, and a resume draw the menu again as it
// stands, in the top left 80x25; the cursor row is kept.
TEST_F(MenuScreenSize, ResizeAndResumeDrawTheMenuAgain) {
  sim_.SetScreenSize(80, 25);
  sim_.AddKeys("2");
  sim_.AddScreenChange(132, 43);
  sim_.AddScreenChange();
  sim_.AddKeys("q");
  EXPECT_EQ(Run(), 0);
  const std::string first = Screen(0), second = Screen(1);
  EXPECT_EQ(sim_.TakeOutput(), kStartLine + first + second + second + second + second);
}

// Shrunk while the menu shows: the notice; grown again: the menu as it was.
TEST_F(MenuScreenSize, ShrinkingShowsTheNoticeAndGrowingTheMenu) {
  sim_.SetScreenSize(80, 25);
  sim_.AddKeys("22");
  sim_.AddScreenChange(70, 25);
  sim_.AddKeys(" ");  // on the target row: no browser opens
  sim_.AddScreenChange(80, 25);
  sim_.AddKeys("q");
  EXPECT_EQ(Run(), 0);
  const std::string line2 = Screen(2);
  EXPECT_EQ(sim_.TakeOutput(),
            kStartLine + Screen(0) + Screen(1) + line2 + Notice("70x25") + line2 + line2);
}

// In the browser over the menu a resize draws all of it again: the menu, the
// browser's frame, its page and the cursor's entry, and the cursor stays.
TEST_F(MenuScreenSize, ResizeInTheBrowserDrawsMenuAndBrowserAgain) {
  SimPlatform::WriteFile(sim_.DriveDir('A') + "/A.TXT", "a");
  SimPlatform::WriteFile(sim_.DriveDir('A') + "/B.TXT", "bb");
  sim_.SetScreenSize(80, 25);
  // The root lists A:, this dir, B.TXT, A.TXT (by size, descending).
  sim_.AddKeys("2666");
  sim_.AddScreenChange(100, 30);
  size_t redrawn = 0;
  sim_.AddKey('\r', [&] { redrawn = sim_.Output().size(); });
  sim_.AddKeys("q");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(std::string(paths().source_path), "A:\\A.TXT");
  const std::string out = sim_.Output().substr(0, redrawn);
  SetSource("");  // the menu as it stood under the browser
  const std::string clear_and_menu = "\x1b[0m\x1b[2J" + Screen(1);
  const size_t at = out.find(clear_and_menu);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(Count(out, clear_and_menu), 1u);
  // What the screen showed before the change, it shows again after it.
  ScreenModel before, after;
  before.Feed(out.substr(0, at));
  after.Feed(out);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(after.Row(row), before.Row(row)) << row;
  EXPECT_EQ(after.Row(8).substr(0, 23), "  +---Now directry    =");
  EXPECT_NE(after.Row(19).find("A.TXT"), std::string::npos) << after.Row(19);  // the detail line
}

// Go's screen is the run's output, no drawing of its own: a resize or a
// resume at its closing prompt draws it again as it stood (not the menu
// under it), and the prompt waits on; too small a window shows the notice.
TEST_F(MenuScreenSize, ChangesAtGosPromptDrawTheRunsScreenAgain) {
  for (bool utf8 : {false, true}) {
    sim_.SetUtf8(utf8);
    sim_.SetTerminal(true);  // TABs as the spaces a terminal shows
    sim_.SetScreenSize(80, 25);
    sim_.TakeOutput();
    sim_.AddKeys("66G");  // Go with the version screen
    sim_.AddScreenChange();
    sim_.AddScreenChange(60, 20);
    sim_.AddKeys("q");  // dropped at the notice
    sim_.AddScreenChange(80, 25);
    size_t answered = 0;
    sim_.AddKey(' ', [&] { answered = sim_.Output().size(); });
    sim_.AddKeys("q");
    EXPECT_EQ(Run(), 0);
    const std::string out = sim_.Output().substr(0, answered);
    const std::string clear = "\x1b[0m\x1b[2J";
    const size_t first = out.find(clear, out.find("Hit any key"));
    ASSERT_NE(first, std::string::npos);
    const std::string notice = "karv needs a terminal of 80x25; this one is 60x20.";
    const size_t at_notice = out.find(notice, first);
    ASSERT_NE(at_notice, std::string::npos);
    const size_t last = out.rfind(clear);
    ASSERT_GT(last, at_notice);
    ScreenModel before, again, after;
    before.Feed(out.substr(0, first));
    again.Feed(out.substr(0, at_notice - clear.size()));
    after.Feed(out);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(again.Row(row), before.Row(row)) << row;
      EXPECT_EQ(after.Row(row), before.Row(row)) << row;
    }
    EXPECT_EQ(before.Row(2).substr(0, 12), "KARV  Versio");
    EXPECT_EQ(out.find("tool menu", first), std::string::npos);  // the menu stays under it
    EXPECT_NE(out.find("Hit any key ......", last), std::string::npos);
  }
}

}  // namespace
}  // namespace karv
