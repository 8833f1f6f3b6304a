// Menu mode with the real browser and engines behind it, on the simulated
// platform's drives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/run_settings.h"
#include "menu/menu.h"
#include "menu/menu_go.h"
#include "menu/menu_mode.h"
#include "menu/menu_test_support.h"
#include "platform/platform.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

class MenuWithEngines : public MenuTest {
 protected:
  std::string A(const std::string& rest) { return sim_.DriveDir('A') + "/" + rest; }
  int Run(const std::string& keys) {
    sim_.AddKeys(keys);
    int rc = RunMenuToEnd();
    EXPECT_EQ(sim_.KeysLeft(), 0u);
    return rc;
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(MenuWithEngines, DivideTwiceThenCombineInOneSession) {
  std::string data;
  for (int i = 0; i < 250000; ++i) data += static_cast<char>((i * 7 + i / 251) & 0xFF);
  SimPlatform::WriteFile(A("BIG.BIN"), data);
  ASSERT_EQ(Plat().MakeDir("A:\\OUT"), 0);
  ASSERT_EQ(Plat().MakeDir("A:\\NEW"), 0);
  // The root lists A:, this dir, NEW\, OUT\, BIG.BIN.
  std::string keys =
      "26666\r"     // source: BIG.BIN
      "2666\r"      // target: OUT
      "26"          // size row: 100kbyte
      "G "          // divide, hit any key
      "Gy "         // again: the pieces exist, overwrite
      "8886FFF"     // Combine, files by name
      "2666\r66\r"  // first piece: OUT\BIG.001
      "266\r"       // target: NEW
      "G q";
  EXPECT_EQ(Run(keys), 0);
  std::string out = sim_.TakeOutput();
  EXPECT_EQ(Count(out, "Deviding\n"), 2u);
  EXPECT_EQ(Count(out, "File [A:\\BIG.BIN] divide complited"), 2u);
  EXPECT_EQ(Count(out, "Div.targetfile =A:\\OUT\\BIG.001"), 2u);
  EXPECT_EQ(Count(out, "Div.targetfile =A:\\OUT\\BIG.004"), 0u);
  EXPECT_EQ(Count(out, "Combining\n"), 1u);
  EXPECT_EQ(Count(out, "\n np ='A:\\NEW\\'\n np2='A:\\OUT\\'\n"), 1u);
  EXPECT_EQ(SimPlatform::ReadFile(A("OUT/BIG.001")).size(), 1024u + 102400u);
  EXPECT_EQ(SimPlatform::ReadFile(A("OUT/BIG.003")).size(), 1024u + 250000u - 204800u);
  uint16_t attributes = 0;
  EXPECT_NE(Plat().GetAttributes("A:\\OUT\\BIG.004", &attributes), 0);
  EXPECT_EQ(SimPlatform::ReadFile(A("NEW/BIG.BIN")), data);
  EXPECT_EQ(sim_.LiveBlocks(), 0);
  EXPECT_EQ(settings().command, Command::Combine);
  EXPECT_STREQ(paths().target_path, "A:\\NEW\\");
}

TEST_F(MenuWithEngines, LeavingTheBrowserKeepsThePath) {
  SetSource("A:\\KEEP.BIN");
  SetTarget("A:\\KEEP\\");
  EXPECT_EQ(Run("26\x1b"
                "26q"
                "q"),
            0);
  EXPECT_STREQ(paths().source_path, "A:\\KEEP.BIN");
  EXPECT_STREQ(paths().target_path, "A:\\KEEP\\");
}

TEST_F(MenuWithEngines, ARootTargetGetsNoExtraSeparator) {
  EXPECT_EQ(Run("226\rq"), 0);
  EXPECT_STREQ(paths().target_path, "A:\\");
}

TEST_F(MenuWithEngines, AChosenPathTooLongForTheRecordsIsRefused) {
  std::string dos = "A:";
  for (int i = 0; i < 6; ++i) {
    dos += "\\" + std::string(50, static_cast<char>('a' + i));
    ASSERT_EQ(Plat().MakeDir(dos.c_str()), 0);
  }
  ASSERT_EQ(Plat().ChangeDir(dos.c_str()), 0);
  SetTarget("A:\\KEEP\\");
  EXPECT_EQ(Run("226\r q"), 0);
  std::string out = sim_.TakeOutput();
  EXPECT_NE(out.find(std::string("\033[22;9H") + kPathTooLongText), std::string::npos);
  EXPECT_STREQ(paths().target_path, "A:\\KEEP\\");
}

TEST_F(MenuWithEngines, AnEngineFailureEndsTheProcessWithItsCode) {
  SetSource("A:\\NOPE.BIN");
  SetTarget("A:\\");
  EXPECT_EQ(Run("G"), 1);
  std::string out = sim_.TakeOutput();
  size_t go = out.find("\033[2J\nKARV  Version 1.38 beta    Feb 12 1996\n\nDeviding\n");
  ASSERT_NE(go, std::string::npos);
  EXPECT_NE(out.find("No source file for divide. 'A:\\NOPE.BIN'", go), std::string::npos);
}

// The target folder removed after it was chosen: Go names it in one line
// and ends the run before any question, for divide and for combine.
TEST_F(MenuWithEngines, GoWithTheChosenTargetFolderGoneNamesItAndEnds) {
  SimPlatform::WriteFile(A("BIG.BIN"), std::string(5000, 'x'));
  ASSERT_EQ(Plat().MakeDir("A:\\NEW"), 0);
  // A piece set of BIG.BIN in NEW, for the combine.
  SetSource("A:\\BIG.BIN");
  SetTarget("A:\\NEW\\");
  sim_.AddKeys("G q");
  ASSERT_EQ(RunMenuToEnd(), 0);
  ASSERT_FALSE(SimPlatform::ReadFile(A("NEW/BIG.001")).empty());
  struct Row {
    const char* what;
    const char* source;
    const char* keys;  // up to Go
    const char* go;
  };
  const Row rows[] = {
      // The root lists A:, this dir, NEW\, OUT\, BIG.BIN: OUT chosen as the target.
      {"divide", "A:\\BIG.BIN",
       "2"
       "2666\r",
       "Deviding\n"},                                       // the target row: browse
      {"combine", "A:\\NEW\\BIG.001", "6", "Combining\n"},  // the command row: Combine
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(Plat().MakeDir("A:\\OUT"), 0);
    settings() = RunSettings();
    SetSource(row.source);
    SetTarget("A:\\OUT\\");
    sim_.TakeOutput();
    sim_.AddKeys(row.keys);
    sim_.AddKey('G', [this] { SimPlatform::RemoveTree(A("OUT")); });
    EXPECT_EQ(RunMenuToEnd(), 1);
    EXPECT_EQ(sim_.KeysLeft(), 0u);
    EXPECT_STREQ(paths().target_path, "A:\\OUT\\");
    const std::string out = sim_.TakeOutput();
    const size_t go = out.find(std::string("\n\n") + row.go);
    ASSERT_NE(go, std::string::npos) << out;
    const std::string tail = "Target folder does not exist. 'A:\\OUT\\'\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out.substr(go);
    EXPECT_EQ(out.find("same", go), std::string::npos) << out.substr(go);
    EXPECT_FALSE(Plat().IsFolder("A:\\OUT"));
  }
}

// A window too small for the menu draws nothing, so the divide page is not
// drawn after the size row changes; Go still divides by the size chosen.
// Here the window is too small when the menu would be drawn again and holds
// it once the next key is read (a resize that comes between the two).
class SmallOnceSim : public SimPlatform {
 public:
  bool ScreenSize(int* columns, int* rows) override {
    if (small_reads > 0) {
      --small_reads;
      *columns = 60;
      *rows = 20;
      return true;
    }
    return SimPlatform::ScreenSize(columns, rows);
  }
  int small_reads = 0;
};

TEST(MenuSizeChoice, GoDividesByTheSizeChosenThoughThePageWasNotDrawn) {
  SmallOnceSim sim;
  sim.SetScreenSize(80, 25);
  std::string data;
  for (int i = 0; i < 250000; ++i) data += static_cast<char>((i * 7 + i / 251) & 0xFF);
  SimPlatform::WriteFile(sim.DriveDir('A') + "/BIG.BIN", data);
  ASSERT_EQ(Plat().MakeDir("A:\\OUT"), 0);
  JobRecords records;
  MenuRecords menu_records;
  const MenuJob menu{records.On(sim), menu_records};
  std::strcpy(records.paths.source_path, "A:\\BIG.BIN");
  std::strcpy(records.paths.target_path, "A:\\OUT\\");
  // Down to the size row; one size on (100kbyte), after which the menu is
  // not drawn; Go; any key; quit.
  sim.AddKeys("222");
  sim.AddKey('6', [&sim] { sim.small_reads = 1; });
  sim.AddKeys("G q");
  int returned = -1;
  const int ended = RunToExit([&] { returned = RunMenuMode(menu); });
  EXPECT_EQ(ended >= 0 ? ended : returned, 0);
  EXPECT_EQ(sim.KeysLeft(), 0u);
  const std::string out = sim.TakeOutput();
  // The menu was not drawn with the size chosen, yet Go took it.
  const size_t go = out.find("Deviding\n");
  ASSERT_NE(go, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, go).find("100kbyte"), std::string::npos) << out;
  EXPECT_EQ(SimPlatform::ReadFile(sim.DriveDir('A') + "/OUT/BIG.001").size(), 1024u + 102400u);
  EXPECT_EQ(SimPlatform::ReadFile(sim.DriveDir('A') + "/OUT/BIG.003").size(),
            1024u + 250000u - 204800u);
}

// The same on a window too small throughout: the size row changed by its
// key, Go run, with no menu ever drawn.
TEST_F(MenuWithEngines, GoInAWindowTooSmallForTheMenuDividesByTheSizeChosen) {
  sim_.SetScreenSize(60, 20);
  std::string data(250000, 'k');
  SimPlatform::WriteFile(A("BIG.BIN"), data);
  ASSERT_EQ(Plat().MakeDir("A:\\OUT"), 0);
  SetSource("A:\\BIG.BIN");
  SetTarget("A:\\OUT\\");
  MenuState state{0, 0};
  ResetMenuSettings(settings(), state);
  state.line = 3;
  EXPECT_EQ(ApplyMenuKey(menu_, state, '6'), MenuAction::None);
  EXPECT_EQ(ApplyMenuKey(menu_, state, 'G'), MenuAction::Go);
  sim_.AddKeys(" ");
  EXPECT_EQ(RunGo(menu_.job), 0);
  EXPECT_EQ(sim_.KeysLeft(), 0u);
  const std::string out = sim_.TakeOutput();
  EXPECT_EQ(out.find("Dividing size"), std::string::npos) << out;
  EXPECT_EQ(SimPlatform::ReadFile(A("OUT/BIG.001")).size(), 1024u + 102400u);
  EXPECT_EQ(SimPlatform::ReadFile(A("OUT/BIG.003")).size(), 1024u + 250000u - 204800u);
}

}  // namespace
}  // namespace karv
