/*
 * Compares the boxes' output byte for byte with expected text, using a SimPlatform whose keys and
 * screen changes are queued beforehand. Small helpers build the cursor moves, frames and whole
 * boxes, and the tests join them in the order the code must print them. The later tests put a
 * ScreenLayer under the box to check what a redraw brings back. KeysLeft shows whether a box took
 * as many keys as it should.
 */
#include "ui/boxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/full_screen.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

const std::string kPrompt = "Hit any key ......        ";

// Two ints of up to 11 characters and the four fixed ones need 27 bytes with the NUL, so 32 are
// enough.
std::string At(int row, int col) {
  char b[32];
  std::snprintf(b, sizeof b, "\e[%d;%dH", row, col);
  return b;
}
// Spelled out here again, so that a changed frame in the code under test fails instead of changing
// the expectation with it.
std::string Border(int row, int col) {
  return At(row, col) + "+----------------------------------------+\n";
}
std::string Empty(int row, int col) {
  return At(row, col) + "|                                        |\n";
}

TEST(ShowHitAnyKey, PromptAndKeyCode) {
  SimPlatform sim;
  // A code above 0x7F must come back as 224, not as a negative char value.
  sim.AddKey(0xE0);
  EXPECT_EQ(ShowHitAnyKey(), 0xE0);
  EXPECT_EQ(sim.Output(), kPrompt);
}

TEST(ShowErrorBox, AnchoredAtRow20Column5) {
  SimPlatform sim;
  sim.AddKeys("k");
  ShowErrorBox("Select filename and path         L1984\n", 20, 5);
  // Anchor (20, 5) puts the frame at rows 21 to 23 from column 7, the text at column 9 and the
  // prompt at column 11 of the bottom border.
  EXPECT_EQ(sim.Output(), "\e[31m" + Border(21, 7) + Empty(22, 7) + Border(23, 7) + At(22, 9) +
                              "Select filename and path         L1984\n" + "\e[32m" + At(23, 11) +
                              kPrompt + "\e[0m");
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

TEST(ShowErrorBox2, EmptySecondTextStillFourRows) {
  SimPlatform sim;
  sim.AddKeys("k");
  ShowErrorBox2("Failure on moving directry.         L0828\n", "", 3, 1);
  // The empty text still leaves its cursor move, At(6, 5), in the output.
  EXPECT_EQ(sim.Output(), "\e[31m" + Border(4, 3) + Empty(5, 3) + Empty(6, 3) + Border(7, 3) +
                              At(5, 5) + "Failure on moving directry.         L0828\n" + At(6, 5) +
                              "\e[32m" + At(7, 7) + kPrompt + "\e[0m");
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

// Ends with the prompt and without the final reset, because what follows depends on the key: the
// reset alone, or the comment box first.
std::string KeyBox(int x, int y) {
  static const char* const rows[9] = {
      "| Cursor(E,S,D,X)     : Cursor move      |\n",
      "| Ten key ( 1 - 9 )   : Cursor,Page move |\n",
      "| [Enter key]         : Select           |\n",
      "| [Esc]               : Quit             |\n",
      "| [Space bar]         : Directry move    |\n",
      "| [Page up][Page down]: Page move        |\n",
      "| [N][T][S][E][X]     : File sort option |\n",
      "| [M]                 : Make directry    |\n",
      "| [H][Help]           : Usage , Help     |\n",
  };
  std::string s = "\e[33m" + Border(y + 1, x + 2) + "\e[36;4;7m" + At(y + 1, x + 6) +
                  "==  Key operation ==\e[36;4;7m WQ   Ver1.94 " + "\e[33m";
  for (int i = 0; i < 9; ++i) s += At(y + 2 + i, x + 2) + rows[i];
  s += At(y + 11, x + 2) + "+---------------------------------------+ \n";
  s += "\e[36m" + At(y + 11, x + 6) + kPrompt;
  return s;
}

// Checks the comment box's fixed parts and the shape of its notice rows.
void ExpectCommentBox(const std::string& out, int x, int y) {
  // Walks through out with pos, one cursor move and one fixed-width row at a time. The ASSERT
  // checks stop at the first misplaced piece, since later offsets would mean nothing; they leave
  // this helper only, not the calling test.
  std::string head = "\e[33m" + Border(y + 1, x + 2) + "\e[37m" + At(y + 1, x + 6) +
                     "=== Comment  ===     \e[36;4;7m WQ   " + "\e[33m";
  ASSERT_EQ(out.substr(0, head.size()), head);
  size_t pos = head.size();
  for (int row = y + 2; row <= y + 10; ++row) {
    std::string at = At(row, x + 2);
    ASSERT_EQ(out.substr(pos, at.size()), at) << row;
    pos += at.size();
    // 42 columns and the line feed; the right bar is therefore at index 41.
    std::string body = out.substr(pos, 43);
    EXPECT_EQ(body.front(), '|') << row;
    EXPECT_EQ(body.substr(41), "|\n") << row;
    for (char c : body) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << row;
    if (row == y + 4) {
      // Compared whole, so new values for kBuildDate or kBuildTime need a new expectation here.
      EXPECT_EQ(body, "|        Feb 12 1996    01:22:20         |\n");
    } else if (row == y + 7) {
      EXPECT_EQ(body, "|                                        |\n");
    } else {
      // The wording is left open: a notice row only has to hold something besides bars and blanks.
      EXPECT_NE(body.find_first_not_of("| \n"), std::string::npos);  // a notice row
    }
    pos += 43;
  }
  // Nothing may follow the one reset, so callers have to cut off or add bytes until out ends that
  // way.
  EXPECT_EQ(out.substr(pos),
            Border(y + 11, x + 2) + "\e[36m" + At(y + 11, x + 6) + kPrompt + "\e[0m");
}

TEST(ShowKeyHelpBox, SpaceOr0x13ClosesWithoutCommentBox) {
  for (int key : {0x20, 0x13}) {
    SimPlatform sim;
    sim.AddKey(key);
    ShowKeyHelpBox(10, 3);
    EXPECT_EQ(sim.Output(), KeyBox(10, 3) + "\e[0m") << key;
  }
}

TEST(ShowKeyHelpBox, OtherKeyShowsCommentBoxThenWaitsAgain) {
  SimPlatform sim;
  // Enter closes the key box and q the comment box; a single wait would leave q in the queue.
  sim.AddKeys("\rq");
  ShowKeyHelpBox(10, 3);
  EXPECT_EQ(sim.KeysLeft(), 0u);
  std::string out = sim.Output();
  std::string key_box = KeyBox(10, 3);
  ASSERT_EQ(out.substr(0, key_box.size()), key_box);
  ASSERT_EQ(out.substr(out.size() - 4), "\e[0m");
  // Cuts the key box from the front and the outer four-byte reset from the end; the comment box's
  // own reset stays.
  ExpectCommentBox(out.substr(key_box.size(), out.size() - key_box.size() - 4), 10, 3);
}

TEST(ShowCommentBox, Alone) {
  SimPlatform sim;
  sim.AddKeys("x");
  ShowCommentBox(0, 0);
  ExpectCommentBox(sim.Output(), 0, 0);
}

// The sequence that the tests expect at the start of each full redraw.
const char kClear[] = "\e[0m\e[2J";

std::string Notice(const char* size) {
  return std::string(kClear) + "karv needs a terminal of 80x25; this one is " + size + ".";
}

// Over a full screen, a resize or a resume while a box waits for its key
// draws the screen again, the box and its prompt over it; the box waits on.
TEST(ShowErrorBox, DrawnAgainOverTheScreenAfterAChange) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  ScreenLayer under([] { Plat().WriteOut("<browser>", 9); });
  // One change without a new size and one to 100x30, both large enough for the screen; each must
  // cause the same complete redraw before the key is taken.
  sim.AddScreenChange();
  sim.AddScreenChange(100, 30);
  sim.AddKeys("k");
  ShowErrorBox("Select drive .              ", 8, 3);
  const std::string box = "\e[31m" + Border(9, 5) + Empty(10, 5) + Border(11, 5) + At(10, 7) +
                          "Select drive .              " + "\e[32m" + At(11, 9) + kPrompt;
  const std::string again = kClear + std::string("<browser>") + box;
  // First draw, two redraws, then a single reset: the redraws happen inside the one wait.
  EXPECT_EQ(sim.Output(), box + again + again + "\e[0m");
  EXPECT_EQ(sim.KeysLeft(), 0u);
  // Closed, the box is no layer any more.
  sim.TakeOutput();
  DrawScreenLayers();
  EXPECT_EQ(sim.Output(), kClear + std::string("<browser>"));
}

// Too small a window: the notice, the keys typed meanwhile dropped (a Space
// would close the box), then the screen and the box whole again.
TEST(ShowKeyHelpBox, TooSmallAWindowShowsTheNoticeAndDropsItsKeys) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  ScreenLayer under([] { Plat().WriteOut("<browser>", 9); });
  // 60x20 is below the 80x25 needed. The three keys queued next arrive while the notice is up, and
  // the change back to 80x25 ends that state.
  sim.AddScreenChange(60, 20);
  sim.AddKeys(" \x1bq");
  sim.AddScreenChange(80, 25);
  sim.AddKey(0x20);
  ShowKeyHelpBox(3, 8);
  EXPECT_EQ(sim.Output(),
            KeyBox(3, 8) + Notice("60x20") + kClear + "<browser>" + KeyBox(3, 8) + "\e[0m");
  // The dropped keys are used up as well, not left for a later read.
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

// The comment box that follows the help box replaces it on the screen.
TEST(ShowKeyHelpBox, TheCommentBoxIsDrawnAgainInItsPlace) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  ScreenLayer under([] { Plat().WriteOut("<browser>", 9); });
  // Enter closes the help box first, so the change reaches the comment box while it waits.
  sim.AddKeys("\r");
  sim.AddScreenChange();
  sim.AddKeys("x");
  ShowKeyHelpBox(3, 8);
  const std::string out = sim.Output();
  const std::string key_box = KeyBox(3, 8);
  ASSERT_EQ(out.substr(0, key_box.size()), key_box);
  const size_t again = out.find(kClear + std::string("<browser>"));
  ASSERT_NE(again, std::string::npos);
  // What lies between the key box and the redraw is the comment box with its prompt but no reset,
  // as it is still waiting. The reset is added for ExpectCommentBox below.
  const std::string comment = out.substr(key_box.size(), again - key_box.size());
  ExpectCommentBox(comment + "\e[0m", 3, 8);
  // The redraw holds no key box, and both functions' resets close the output.
  EXPECT_EQ(out.substr(again), kClear + std::string("<browser>") + comment + "\e[0m\e[0m");
}

// The prompt alone over a screen (a list with no entries) comes back too.
// Without a full screen (a command line) a change is not taken: it is left
// to the next screen key read, here the second prompt's.
TEST(ShowHitAnyKey, DrawnAgainOverAScreenOnly) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  sim.AddScreenChange();
  sim.AddKeys("a");
  EXPECT_EQ(ShowHitAnyKey(), 'a');
  EXPECT_EQ(sim.TakeOutput(), kPrompt);
  ScreenLayer under([] { Plat().WriteOut("<screen>", 8); });
  sim.AddScreenChange();
  sim.AddKeys("b");
  EXPECT_EQ(ShowHitAnyKey(), 'b');
  // Three prompts: the first draw, a redraw for the change left over from above, and one for the
  // change queued here.
  EXPECT_EQ(sim.TakeOutput(),
            kPrompt + kClear + "<screen>" + kPrompt + kClear + "<screen>" + kPrompt);
}

}  // namespace
}  // namespace karv
