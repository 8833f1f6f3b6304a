/*
 * Types names into the make-directory dialog on a simulated platform and checks the return value,
 * the directory made on the host and the exact terminal output. Keys and screen changes are queued
 * before the call, which blocks on them until Enter. Each simulated drive is backed by a host
 * folder, so DriveDir gives the path to look at.
 */
#include "wq4/make_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/full_screen.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

// The box for the panel at (3, 8), the place every test uses: the frame starts at row y + 2 = 10,
// column x + 2 = 5. The cursor move comes last, so that typed characters land inside the frame.
const char kBox[] =
    "\x1b[32m"
    "\x1b[10;5H+----------------------------------------+\n"
    "\x1b[11;5H|                                        |\n"
    "\x1b[12;5H+----------------------------------------+\n"
    "\x1b[36m\x1b[10;11H==Make directry   =="
    "\x1b[33m\x1b[12;7HInput directry name           "
    "\x1b[37m\x1b[11;7H";

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(MakeDirectoryDialog, MakesTheTypedNameInTheCurrentDirectory) {
  SimPlatform sim;
  mkdir((sim.DriveDir('A') + "/SUB").c_str(), 0777);
  ASSERT_EQ(Plat().ChangeDir("A:\\SUB"), 0);
  sim.AddKeys("newdir\r");
  EXPECT_EQ(MakeDirectoryDialog(3, 8), 0);
  EXPECT_TRUE(IsDir(sim.DriveDir('A') + "/SUB/newdir"));  // as typed, lower case
  // The typed name is echoed but its Enter is not; the colour reset follows directly.
  EXPECT_EQ(sim.Output(), std::string(kBox) + "newdir\x1b[0m");
}

// Over the browser a resize or a resume while the line is typed draws the
// screen again, the dialog and the line typed so far (the characters
// rubbed out gone); typing goes on.
TEST(MakeDirectoryDialog, DrawnAgainWithTheLineTypedSoFar) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  ScreenLayer browser([] { Plat().WriteOut("<browser>", 9); });
  // Backspace echoes as "\b \b" and removes the x, so a redraw shows "ne" and the later "w" makes
  // "new".
  sim.AddKeys("nex\b");
  sim.AddScreenChange();
  sim.AddScreenChange(60, 20);
  sim.AddKeys("q\r");  // dropped at the notice
  sim.AddScreenChange(80, 25);
  sim.AddKeys("w\r");
  EXPECT_EQ(MakeDirectoryDialog(3, 8), 0);
  EXPECT_TRUE(IsDir(sim.DriveDir('A') + "/new"));
  const std::string again = "\x1b[0m\x1b[2J<browser>" + std::string(kBox) + "ne";
  EXPECT_EQ(sim.Output(), std::string(kBox) + "nex\b \b" + again +
                              "\x1b[0m\x1b[2Jkarv needs a terminal of 80x25; this one is 60x20." +
                              again + "w\x1b[0m");
  sim.TakeOutput();
  // The dialog's layer must be gone once it has returned; otherwise this redraw would bring the
  // box back.
  DrawScreenLayers();
  EXPECT_EQ(sim.Output(), "\x1b[0m\x1b[2J<browser>");
}

TEST(MakeDirectoryDialog, RefusedNamesShowWrongString) {
  // Three refusals: an empty name, a directory that exists already and a path whose parents do not
  // exist.
  for (const char* typed : {"\r", "SUB\r", "NO\\SUCH\\PARENT\r"}) {
    SimPlatform sim;
    mkdir((sim.DriveDir('A') + "/SUB").c_str(), 0777);
    sim.AddKeys(typed);
    // The error box waits for a key; KeysLeft below proves that it took this one.
    sim.AddKeys("k");  // for the error box
    EXPECT_EQ(MakeDirectoryDialog(3, 8), -1) << typed;
    EXPECT_NE(sim.Output().find("==  Wrong string              ====\n"), std::string::npos);
    EXPECT_EQ(sim.KeysLeft(), 0u);
  }
}

// The dialog's 80-byte buffer keeps one byte for the terminator. Of 85 characters the last six are
// dropped, and Enter still ends the line.
TEST(MakeDirectoryDialog, AcceptsAtMost79Characters) {
  SimPlatform sim;
  std::string name(85, 'd');
  sim.AddKeys(name + "\r");
  MakeDirectoryDialog(3, 8);
  EXPECT_TRUE(IsDir(sim.DriveDir('A') + "/" + std::string(79, 'd')));
}

// Bare names land on drive A in the other tests, so finding the directory under B shows that the
// typed drive letter was followed.
TEST(MakeDirectoryDialog, PathWithDriveIsTakenAsTyped) {
  SimPlatform sim;
  sim.AddDrive('B');
  sim.AddKeys("B:\\MADE\r");
  EXPECT_EQ(MakeDirectoryDialog(3, 8), 0);
  EXPECT_TRUE(IsDir(sim.DriveDir('B') + "/MADE"));
  EXPECT_EQ(Plat().CurrentDrive(), 1);
}

}  // namespace
}  // namespace karv
