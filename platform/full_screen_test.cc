#include "platform/full_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/screen_record.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

std::string Notice(int columns, int rows) {
  return "\x1b[0m\x1b[2Jkarv needs a terminal of 80x25; this one is " + std::to_string(columns) +
         "x" + std::to_string(rows) + ".";
}

TEST(FullScreen, AConsoleOfUnknownSizeIsLargeEnough) {
  SimPlatform sim;
  EXPECT_FALSE(ScreenTooSmall());
  sim.AddKeys("a");
  EXPECT_EQ(PollFullScreenKey(true), 'a');
  EXPECT_EQ(sim.TakeOutput(), "");
}

TEST(FullScreen, SizesThatAreTooSmall) {
  SimPlatform sim;
  const struct {
    int columns, rows;
    bool too_small;
  } cases[] = {{80, 25, false}, {132, 50, false}, {79, 25, true}, {80, 24, true}, {60, 20, true}};
  for (const auto& c : cases) {
    sim.SetScreenSize(c.columns, c.rows);
    EXPECT_EQ(ScreenTooSmall(), c.too_small) << c.columns << "x" << c.rows;
  }
}

// Keys typed at the notice are dropped; each change of size shows it again
// until the window holds 80x25, and then the screen is to be drawn whole.
TEST(FullScreen, NoticeUntilTheWindowIsLargeEnough) {
  SimPlatform sim;
  sim.SetScreenSize(60, 20);
  sim.AddKeys("6\r ");
  sim.AddScreenChange(79, 30);
  sim.AddKeys("g");
  sim.AddScreenChange(80, 25);
  sim.AddKeys("x");
  EXPECT_EQ(PollFullScreenKey(false), kScreenChanged);
  EXPECT_EQ(sim.TakeOutput(), Notice(60, 20) + Notice(79, 30));
  EXPECT_EQ(PollFullScreenKey(false), 'x');
}

TEST(FullScreen, ChangesWhileLargeEnoughAskForAWholeDrawing) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  sim.AddScreenChange();  // resumed after a stop
  sim.AddScreenChange(100, 40);
  sim.AddKeys("a");
  EXPECT_EQ(PollFullScreenKey(false), kScreenChanged);
  EXPECT_EQ(PollFullScreenKey(false), kScreenChanged);
  EXPECT_EQ(PollFullScreenKey(false), 'a');
  EXPECT_EQ(sim.TakeOutput(), "");
  // Shrunk below 80x25: the notice, and the next change that fits ends it.
  sim.AddScreenChange(80, 24);
  sim.AddScreenChange(80, 25);
  EXPECT_EQ(PollFullScreenKey(false), kScreenChanged);
  EXPECT_EQ(sim.TakeOutput(), Notice(80, 24));
}

// A plain key read (a prompt, a box) leaves a change to the next screen read.
TEST(FullScreen, AChangeDuringAPlainKeyReadWaitsForTheScreen) {
  SimPlatform sim;
  sim.SetScreenSize(80, 25);
  sim.AddScreenChange(90, 30);
  sim.AddKeys("ab");
  EXPECT_EQ(Plat().ReadKeyCode(), 'a');
  EXPECT_EQ(PollFullScreenKey(false), kScreenChanged);
  EXPECT_EQ(PollFullScreenKey(false), 'b');
}

TEST(FullScreen, QuitKeysAtTheNoticeEndTheRunWhenAllowed) {
  for (const char* key : {"\x1b", "Q", "q"}) {
    SimPlatform sim;
    sim.SetScreenSize(40, 10);
    sim.AddKeys(std::string("x") + key);
    int got = 0;
    EXPECT_EQ(RunToExit([&got] { got = PollFullScreenKey(true); }), -1) << key;
    EXPECT_EQ(got, kQuitRun) << key;
    EXPECT_EQ(sim.TakeOutput(), Notice(40, 10) + "\n") << key;
  }
  // Where they are not (the browser), they are dropped like any key.
  SimPlatform sim;
  sim.SetScreenSize(40, 10);
  sim.AddKeys("\x1bQq");
  sim.AddScreenChange(80, 25);
  EXPECT_EQ(PollFullScreenKey(false), kScreenChanged);
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

TEST(FullScreen, EndOfInputAtTheNoticeEndsTheRun) {
  SimPlatform sim;
  sim.SetScreenSize(40, 10);
  EXPECT_EQ(RunToExit([] { PollFullScreenKey(true); }), 1);
  EXPECT_NE(sim.Output().find("end of input while waiting for a key"), std::string::npos);
}

TEST(ScreenLayers, DrawnOldestFirstWhileTheyLive) {
  SimPlatform sim;
  ScreenLayer bottom([] { Plat().WriteOut("menu", 4); });
  {
    ScreenLayer top([] { Plat().WriteOut("+frame", 6); });
    DrawScreenLayers();
    EXPECT_EQ(sim.TakeOutput(), "\x1b[0m\x1b[2Jmenu+frame");
  }
  DrawScreenLayers();
  EXPECT_EQ(sim.TakeOutput(), "\x1b[0m\x1b[2Jmenu");
}

// What an interrupt clears: the menu or the browser, drawn by layers alone,
// not the console output of a run started from the menu.
TEST(ScreenLayers, FullScreenDrawnWhileLayersLiveWithoutARecord) {
  SimPlatform sim;
  EXPECT_FALSE(FullScreenDrawn());
  {
    ScreenLayer menu([] {});
    EXPECT_TRUE(FullScreenDrawn());
    {
      ScreenLayer frame([] {});
      EXPECT_TRUE(FullScreenDrawn());
    }
    EXPECT_TRUE(FullScreenDrawn());
    {
      ScreenRecord run;
      EXPECT_FALSE(FullScreenDrawn());
    }
    EXPECT_TRUE(FullScreenDrawn());
  }
  EXPECT_FALSE(FullScreenDrawn());
}

}  // namespace
}  // namespace karv
