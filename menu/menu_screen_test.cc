/*
 * Compares the exact bytes of a drawn menu with the expected text, for each command and several
 * sort orders. The settings pages are not spelled out: Page() draws one alone with the same
 * records, and the result is placed between the fixed head and the help rows.
 */
#include "menu/menu_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "app/run_settings.h"
#include "menu/menu_test_support.h"
#include "menu/settings_pages.h"

namespace karv {
namespace {

using MenuScreen = MenuTest;

const char kHead[] =
    "\033[2J\033[2;7H\033[4;36m====  KARV  Version 1.38   file divide&combine tool menu  "
    "====\033[0m"
    "\033[5;1HCommand      :";

// Discards waiting output first, so the result holds the page alone, and empties the output again
// for the draw that follows. Version and Help would give an empty string.
std::string Page(SimPlatform& sim, JobRecords& records, Command c, int line) {
  sim.TakeOutput();
  if (c == Command::Divide) DrawDividePage(records.settings, records.paths, line);
  if (c == Command::Combine) DrawCombinePage(records.settings, records.paths, line);
  return sim.TakeOutput();
}

TEST_F(MenuScreen, StartScreenOnTheCommandRow) {
  settings() = {Command::Divide, 0, 0, 1, 1, 1};
  std::string page = Page(sim_, records_, Command::Divide, 0);
  DrawMenuScreen(menu_, 0);
  EXPECT_EQ(sim_.TakeOutput(),
            std::string(kHead) +
                "\033[7;5;33m1.Divide\033[0m  2.Combin\033[0m  4.Shows Version   \033[0m  "
                "5.Shows help  \033[0m" +
                page +
                "\033[18;0HTen key : Select    Space : Change select        F  :File sort  ="
                "Size Down\n"
                "\033[19;0HG : Go              Esc , Q : Return to system   R : Dir sort  ="
                "Dir Name Up  \n");
}

TEST_F(MenuScreen, CombineOnAnotherLineShowsPlainReverse) {
  settings() = {Command::Combine, 0, 0, 1, 1, 1};
  // File key 1 without bit 3 is name up; 0x9 in the upper half is directory key 1 with bit 7, name
  // down.
  sort_ = 0x91;
  std::string page = Page(sim_, records_, Command::Combine, 2);
  DrawMenuScreen(menu_, 2);
  EXPECT_EQ(sim_.TakeOutput(),
            std::string(kHead) +
                "1.Divide\033[0m  \033[7;7;37m2.Combin\033[0m  4.Shows Version   \033[0m  "
                "5.Shows help  \033[0m" +
                page +
                "\033[18;0HTen key : Select    Space : Change select        F  :File sort  ="
                "FlName Up  \n"
                "\033[19;0HG : Go              Esc , Q : Return to system   R : Dir sort  ="
                "Dir Name Down\n");
}

TEST_F(MenuScreen, VersionAndHelpHaveNoPage) {
  struct Case {
    Command command;
    uint8_t sort;
    const char* entries;
    const char* sorts;
  };
  // 0xAC reads as ext down (0xC) and directory date down (0xA); 0x22 is date up in both halves. A
  // null entries text means that only the sort texts are looked for.
  const Case cases[] = {
      {Command::Version, 0x00,
       "1.Divide\033[0m  2.Combin\033[0m  \033[7;5;33m4.Shows Version   \033[0m  5.Shows help  "
       "\033[0m",
       "No sort\n\033[19;0HG : Go              Esc , Q : Return to system   R : Dir sort  ="
       "No Sort\n"},
      {Command::Help, 0xAC,
       "1.Divide\033[0m  2.Combin\033[0m  4.Shows Version   \033[0m  \033[7;5;33m5.Shows help  "
       "\033[0m",
       "Ext    Down\n\033[19;0HG : Go              Esc , Q : Return to system   R : Dir sort  ="
       "DateDown\n"},
      {Command::Version, 0x22, nullptr,
       "Date Up  \n\033[19;0HG : Go              Esc , Q : Return to system   R : Dir sort  ="
       "DateUp  \n"},
  };
  for (const Case& c : cases) {
    // Size choice 3 next to a divide size of 0, so that a size worked out during the draw would
    // show in the last check.
    settings() = {c.command, 3, 0, 1, 1, 1};
    sort_ = c.sort;
    DrawMenuScreen(menu_, 0);
    std::string out = sim_.TakeOutput();
    if (c.entries != nullptr) {
      EXPECT_EQ(out,
                std::string(kHead) + c.entries +
                    "\033[18;0HTen key : Select    Space : Change select        F  :File sort  =" +
                    c.sorts);
    } else {
      EXPECT_NE(out.find(c.sorts), std::string::npos);
    }
    // No cursor move to row 7, column 1 stands for no settings page having been drawn.
    EXPECT_EQ(out.find("\033[7;1H"), std::string::npos);
    EXPECT_EQ(settings().divide_size, 0u);
  }
}

}  // namespace
}  // namespace karv
