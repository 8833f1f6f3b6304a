/*
 * Checks the menu's key handling one key at a time, without running the menu loop. The sort cycles
 * are called directly as functions from one settings byte to the next, while the MenuKeys cases
 * put the state on a chosen row and command and pass keys to ApplyMenuKey. Each key can show its
 * effect in four places: the returned action, the run settings, the row with the last key, and the
 * sort byte. Several cases therefore also check that the places a key should leave alone are
 * unchanged.
 */
#include "menu/menu_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/run_settings.h"
#include "menu/menu_test_support.h"

namespace karv {
namespace {

// The settings and the sort byte live in the MenuTest base, so keys applied within one case add up
// until Fresh resets the settings.
class MenuKeys : public MenuTest {
 protected:
  // Resets the shared run settings as well as the returned state, so a case must set its command
  // after calling this, not before. The sort byte is not passed to the reset and keeps its value.
  MenuState Fresh() {
    MenuState s;
    ResetMenuSettings(settings(), s);
    return s;
  }
  // This member hides the free function of the same name, so the karv:: qualifier is needed to
  // reach it.
  MenuAction ApplyMenuKey(MenuState& s, int key) { return karv::ApplyMenuKey(menu_, s, key); }
};

// Nine values make the cycle: no sort, keys 1 to 4 ascending, then the same keys with bit 3 set (9
// to 12). The value 8 is absent because no sort has no direction.
TEST(SortCycles, NinePressesOfFReturnToEveryFileSortValue) {
  const uint8_t order[] = {0, 1, 2, 3, 4, 9, 10, 11, 12};
  // These are the directory settings in the upper four bits, which an F press must carry through
  // unchanged. For example 0x94 (ext up) must become 0x99 (name down).
  for (uint8_t high : {0x00, 0x10, 0x20, 0x90, 0xA0}) {
    for (int i = 0; i < 9; ++i) {
      uint8_t s = static_cast<uint8_t>(high | order[i]);
      uint8_t next = NextFileSort(s);
      EXPECT_EQ(next, high | order[(i + 1) % 9]) << int(s);
      // One press has already been made, so eight more complete the cycle of nine.
      for (int n = 1; n < 9; ++n) next = NextFileSort(next);
      EXPECT_EQ(next, s);
    }
  }
}

// The directory cycle has five values. Descending is bit 7, not the bit next to the key, so date
// up (0x20) is followed by name down (0x90).
TEST(SortCycles, FivePressesOfRReturnToEveryDirectorySortValue) {
  const uint8_t order[] = {0x00, 0x10, 0x20, 0x90, 0xA0};
  for (uint8_t low : {0x0, 0x1, 0xB, 0xC}) {
    for (int i = 0; i < 5; ++i) {
      uint8_t s = static_cast<uint8_t>(order[i] | low);
      uint8_t next = NextDirSort(s);
      EXPECT_EQ(next, order[(i + 1) % 5] | low) << int(s);
      // Bit 6 belongs to neither setting and has to stay clear when the cycle passes from 0x20 to
      // 0x90.
      EXPECT_EQ(next & 0x40, 0);
      for (int n = 1; n < 5; ++n) next = NextDirSort(next);
      EXPECT_EQ(next, s);
    }
  }
}

// Starts from 0x1B, which is size down for files and name up for directories. F gives ext down
// (0x1C), then no sort (0x10); R gives date up (0x20), then name down (0x90). Both letter cases
// work alike.
TEST_F(MenuKeys, SortKeysChangeOnlyTheSortSettings) {
  MenuState s = Fresh();
  EXPECT_EQ(ApplyMenuKey(s, 'F'), MenuAction::None);
  EXPECT_EQ(sort_, 0x1C);
  EXPECT_EQ(ApplyMenuKey(s, 'f'), MenuAction::None);
  EXPECT_EQ(sort_, 0x10);
  EXPECT_EQ(ApplyMenuKey(s, 'R'), MenuAction::None);
  EXPECT_EQ(sort_, 0x20);
  EXPECT_EQ(ApplyMenuKey(s, 'r'), MenuAction::None);
  EXPECT_EQ(sort_, 0x90);
  EXPECT_EQ(s.line, 0);
  EXPECT_EQ(settings().command, Command::Divide);
  EXPECT_EQ(s.last_key, 'r');
}

// The wrap point depends on the command: Up from row 0 lands on 5 for Divide and Combine, but
// Version and Help have only row 0, so Up and Down both stay there.
TEST_F(MenuKeys, UpAndDownWrapByCommand) {
  struct Case {
    Command command;
    int16_t line;
    int key;
    int16_t want;
  };
  const Case cases[] = {
      {Command::Divide, 0, '8', 5},  {Command::Divide, 0, 'E', 5},  {Command::Combine, 0, 'e', 5},
      {Command::Divide, 3, '8', 2},  {Command::Divide, 5, '2', 0},  {Command::Combine, 5, 'x', 0},
      {Command::Divide, 0, '2', 1},  {Command::Combine, 4, '5', 5}, {Command::Divide, 2, 'X', 3},
      {Command::Divide, 5, 'I', 0},  {Command::Combine, 1, 'i', 2}, {Command::Version, 0, '8', 0},
      {Command::Version, 0, '2', 0}, {Command::Help, 0, 'e', 0},    {Command::Help, 0, 'i', 0},
  };
  for (const Case& c : cases) {
    MenuState s = Fresh();
    settings().command = c.command;
    s.line = c.line;
    EXPECT_EQ(ApplyMenuKey(s, c.key), MenuAction::None);
    EXPECT_EQ(s.line, c.want) << int(c.command) << " line " << c.line << " key " << char(c.key);
  }
}

// Next and previous are checked as inverses: the first inner loop goes from entry i to i + 1, the
// second starts at i + 1 and must come back to i. The modulo covers the wrap between Help and
// Divide.
TEST_F(MenuKeys, NextAndPreviousOnTheCommandRowCycle) {
  const Command next_order[] = {Command::Divide, Command::Combine, Command::Version, Command::Help};
  for (int i = 0; i < 4; ++i) {
    for (int key : {' ', '3', '6', 'D', 'd', 'O', 'o'}) {
      MenuState s = Fresh();
      settings().command = next_order[i];
      EXPECT_EQ(ApplyMenuKey(s, key), MenuAction::None);
      EXPECT_EQ(settings().command, next_order[(i + 1) % 4]) << i << " " << char(key);
    }
    for (int key : {'1', '4', 'S', 's', 'U', 'u'}) {
      MenuState s = Fresh();
      settings().command = next_order[(i + 1) % 4];
      EXPECT_EQ(ApplyMenuKey(s, key), MenuAction::None);
      EXPECT_EQ(settings().command, next_order[i]) << i << " " << char(key);
    }
  }
}

// Opening the browser is only requested through the returned action. The previous keys have no
// meaning on these two rows, so they must return None and leave settings and row alone.
TEST_F(MenuKeys, PathRowsAskForTheBrowserOnNextOnly) {
  MenuState s = Fresh();
  s.line = 1;
  EXPECT_EQ(ApplyMenuKey(s, ' '), MenuAction::BrowseSource);
  EXPECT_EQ(ApplyMenuKey(s, 'd'), MenuAction::BrowseSource);
  s.line = 2;
  EXPECT_EQ(ApplyMenuKey(s, '6'), MenuAction::BrowseTarget);
  settings().command = Command::Combine;
  EXPECT_EQ(ApplyMenuKey(s, 'O'), MenuAction::BrowseTarget);
  // Taken after the command was switched to Combine, so the comparisons below see only what the
  // previous keys do.
  RunSettings before = settings();
  for (int16_t line : {1, 2}) {
    s.line = line;
    for (int key : {'1', '4', 'S', 's', 'U', 'u'}) {
      EXPECT_EQ(ApplyMenuKey(s, key), MenuAction::None);
      EXPECT_EQ(std::memcmp(&before, &settings(), sizeof before), 0);
      EXPECT_EQ(s.line, line);
    }
  }
}

// There are 15 size choices, 0 to 14, so fifteen presses from 0 end on 0 again. One step back from
// there must wrap to 14.
TEST_F(MenuKeys, SizeRowStepsTheSizeChoiceWithWrapOnDivide) {
  MenuState s = Fresh();
  s.line = 3;
  std::vector<int> seen;
  for (int i = 0; i < 15; ++i) {
    ApplyMenuKey(s, ' ');
    seen.push_back(settings().menu_size_choice);
  }
  std::vector<int> want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0};
  EXPECT_EQ(seen, want);
  ApplyMenuKey(s, '4');
  EXPECT_EQ(settings().menu_size_choice, 14);
  ApplyMenuKey(s, 'u');
  EXPECT_EQ(settings().menu_size_choice, 13);
  EXPECT_EQ(settings().file_info_check, 1);
}

// On Combine the same row holds an on/off flag, so next and previous both flip it: 1, 0, 1, 0. The
// size choice used by Divide must not move.
TEST_F(MenuKeys, SizeRowTogglesTheFileInfoCheckOnCombine) {
  MenuState s = Fresh();
  settings().command = Command::Combine;
  s.line = 3;
  ApplyMenuKey(s, '3');
  EXPECT_EQ(settings().file_info_check, 0);
  ApplyMenuKey(s, '1');
  EXPECT_EQ(settings().file_info_check, 1);
  ApplyMenuKey(s, 's');
  EXPECT_EQ(settings().file_info_check, 0);
  EXPECT_EQ(settings().menu_size_choice, 0);
}

TEST_F(MenuKeys, CounterBarAndGvramRowsToggleBothWays) {
  for (Command c : {Command::Divide, Command::Combine}) {
    MenuState s = Fresh();
    settings().command = c;
    s.line = 4;
    ApplyMenuKey(s, 'D');
    EXPECT_EQ(settings().counter_bar, 0);
    ApplyMenuKey(s, 'U');
    EXPECT_EQ(settings().counter_bar, 1);
    s.line = 5;
    ApplyMenuKey(s, 'o');
    EXPECT_EQ(settings().gvram_use, 0);
    ApplyMenuKey(s, 'S');
    EXPECT_EQ(settings().gvram_use, 1);
    // The counter bar must still be on after two presses on the GVRAM row.
    EXPECT_EQ(settings().counter_bar, 1);
  }
}

// No path has been set here, yet Go is reported: the key handling leaves the check for missing
// paths to its caller.
TEST_F(MenuKeys, GoAndQuitKeysAreReported) {
  MenuState s = Fresh();
  EXPECT_EQ(ApplyMenuKey(s, 'G'), MenuAction::Go);
  EXPECT_EQ(ApplyMenuKey(s, 'g'), MenuAction::Go);
  // The casts give the braced list a single element type, which a range-for over such a list
  // requires.
  for (int key : {0x1B, int('Q'), int('q')}) {
    EXPECT_EQ(ApplyMenuKey(s, key), MenuAction::Quit);
    // The quit key stays in last_key, so it can still be recognised after the action has been
    // returned.
    EXPECT_TRUE(IsQuitKey(s.last_key));
  }
  EXPECT_FALSE(IsQuitKey('G'));
}

// Such a key is still recorded as the last key, although it changes no setting, row or sort order.
// Every row is tried because the meaning of a key depends on the row.
TEST_F(MenuKeys, KeysInNoGroupChangeNothing) {
  for (int key :
       {0x0D, 0x0A, int('Z'), int('H'), int('7'), int('9'), int('0'), 0x7F, 0x13, 0xE0, 0xFF}) {
    for (int16_t line = 0; line <= 5; ++line) {
      MenuState s = Fresh();
      s.line = line;
      RunSettings before = settings();
      EXPECT_EQ(ApplyMenuKey(s, key), MenuAction::None);
      EXPECT_EQ(std::memcmp(&before, &settings(), sizeof before), 0) << key;
      EXPECT_EQ(s.line, line);
      EXPECT_EQ(s.last_key, key);
      EXPECT_EQ(sort_, kInitialSortSettings);
    }
  }
}

TEST_F(MenuKeys, ResetGivesTheMenuStartValues) {
  // Each value checked below starts out different from its menu start value, so a field the reset
  // skipped would show.
  settings() = {Command::Help, 7, 999, 0, 0, 0};
  settings().fixed_piece_size = true;
  MenuState s{4, 'x'};
  ResetMenuSettings(settings(), s);
  EXPECT_EQ(settings().command, Command::Divide);
  EXPECT_EQ(settings().menu_size_choice, 0);
  EXPECT_FALSE(settings().fixed_piece_size);
  EXPECT_EQ(settings().file_info_check, 1);
  EXPECT_EQ(settings().gvram_use, 1);
  EXPECT_EQ(settings().counter_bar, 1);
  EXPECT_EQ(s.line, 0);
  EXPECT_EQ(s.last_key, 0);
}

}  // namespace
}  // namespace karv
