/*
 * Checks the bytes the divide and combine pages send to the terminal, and that drawing them leaves
 * the settings alone. A test puts values into the settings and paths of the MenuTest fixture,
 * draws a page for a given current line, and takes what was written from sim_. Most checks compare
 * escape sequences and text literally, so a changed blank or colour code fails them; the path test
 * feeds the output to a ScreenModel and looks at whole screen rows. The size row is also tested
 * together with ApplyMenuSizeChoice, which has to run before divide_size follows the menu's
 * choice.
 */
#include "menu/settings_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "app/run_settings.h"
#include "menu/menu_test_support.h"
#include "menu/size_choice.h"
#include "platform/screen_model_test_support.h"
#include "platform/text_columns.h"

namespace karv {
namespace {

class SettingsPages : public MenuTest {
 protected:
  // Leaves menu_size_choice, divide_size and fixed_piece_size as they are, so a test that depends
  // on a particular one sets it after this call.
  void StartValues() {
    settings().command = Command::Divide;
    settings().file_info_check = 1;
    settings().gvram_use = 1;
    settings().counter_bar = 1;
  }
  // The karv:: is needed: inside the class the plain name finds this one-argument member, which
  // hides the function under test.
  void DrawDividePage(int line) { karv::DrawDividePage(settings(), paths(), line); }
  void DrawCombinePage(int line) { karv::DrawCombinePage(settings(), paths(), line); }
};

TEST_F(SettingsPages, DividePageWithoutPathsOnTheCommandRow) {
  StartValues();
  DrawDividePage(0);
  EXPECT_EQ(sim_.TakeOutput(),
            "\033[7;1HDivide file  :\033[37;37;35mFile not selected.          \033[0m"
            "\033[9;1HTarget  path :\033[37;37;35mPath not selected .     \033[0m"
            "\033[11;1HDividing size:\033[37;37mAjust for target's free area.\033[0m"
            "\033[13;1HCounter bar  :\033[37;37mShows counter bar.      \033[0m"
            "\033[14;1HUse GVRAM    :\033[37;37mIf it can't use main memory,it uses GVRAM.(Fast) "
            "\033[0m");
}

TEST_F(SettingsPages, DividePageBlinksTheCurrentLine) {
  StartValues();
  SetSource("A:\\DATA\\BIG.LZH");
  SetTarget("B:");
  settings().menu_size_choice = 12;
  settings().counter_bar = 0;
  settings().gvram_use = 0;
  // Entry k - 1 is the row for menu line k. The %s is a mark that the loop below replaces, not a
  // printf format.
  const std::string rows[5] = {
      "\033[7;1HDivide file  :\033[%sA:\\DATA\\BIG.LZH\033[0m",
      "\033[9;1HTarget  path :\033[%sB:\033[0m",
      "\033[11;1HDividing size:\033[%s1.4MB (for FD)      \033[0m",
      "\033[13;1HCounter bar  :\033[%sNot shows counter bar.    \033[0m",
      "\033[14;1HUse GVRAM    :\033[%sNot use GVRAM ,any way.(Slow)       \033[0m",
  };
  for (int line = 1; line <= 5; ++line) {
    std::string want;
    for (int k = 1; k <= 5; ++k) {
      std::string row = rows[k - 1];
      // Both paths are set, so magenta never applies and the two colour codes cover every row.
      row.replace(row.find("%s"), 2, k == line ? "5;43m" : "37;37m");
      want += row;
    }
    DrawDividePage(line);
    EXPECT_EQ(sim_.TakeOutput(), want) << line;
  }
}

TEST_F(SettingsPages, CombinePageTextsOfBothFlagValues) {
  StartValues();
  settings().command = Command::Combine;
  DrawCombinePage(3);
  EXPECT_EQ(sim_.TakeOutput(),
            "\033[7;1HCombining    :\033[37;37;35mNot selected file           \033[0m"
            "\033[9;1HTarget path  :\033[37;37;35mNot selected path .     \033[0m"
            "\033[11;1HFile info.   :\033[5;43mCheck file infomation (default)   \033[0m"
            "\033[13;1HCounter bar  :\033[37;37mShows counter bar .     \033[0m"
            "\033[14;1HUse GVRAM    :\033[37;37mIf it can't use main memory,it use GVRAM.(Fast) "
            "\033[0m");
  SetSource("A:\\OUT\\BIG.001");
  SetTarget("C:\\NEW\\");
  settings().file_info_check = 0;
  settings().counter_bar = 0;
  settings().gvram_use = 0;
  // A value no size choice gives, so a write by the combine page would show in the check below.
  settings().divide_size = 77;
  DrawCombinePage(1);
  EXPECT_EQ(sim_.TakeOutput(),
            "\033[7;1HCombining    :\033[5;43mA:\\OUT\\BIG.001\033[0m"
            "\033[9;1HTarget path  :\033[37;37mC:\\NEW\\\033[0m"
            "\033[11;1HFile info.   :\033[37;37mNot check file imfomation.  \033[0m"
            "\033[13;1HCounter bar  :\033[37;37mNot shows counter bar .   \033[0m"
            "\033[14;1HUse GVRAM    :\033[37;37mIt is not use GVRAM,any way.(Slow)  \033[0m");
  EXPECT_EQ(settings().divide_size, 77u);
}

// The size row's choice gives the divide size (ApplyMenuSizeChoice) and the
// text the page shows for it.
TEST_F(SettingsPages, SizeChoiceTableGivesTheDivideSizeAndTheTextDrawn) {
  StartValues();
  struct Case {
    int choice;
    const char* text;
    uint32_t kilobytes;
  };
  // The kilobytes follow no single factor: 1MB is 1024, but 1.2MB is 1200 and 128MB is 128000. The
  // blanks ending a text count too, as the reset code must follow directly.
  const Case cases[] = {
      {1, "100kbyte", 100},
      {5, "500kbyte", 500},
      {9, "900kbyte", 900},
      {10, "1MB  (for FD)       ", 1024},
      {11, "1.2MB (for FD)      ", 1200},
      {12, "1.4MB (for FD)      ", 1400},
      {13, "128MB  (for MO)     ", 128000},
      {14, "230MB  (for MO)     ", 230000},
  };
  for (const Case& c : cases) {
    settings().menu_size_choice = static_cast<int16_t>(c.choice);
    ApplyMenuSizeChoice(settings());
    DrawDividePage(3);
    std::string out = sim_.TakeOutput();
    EXPECT_NE(out.find(std::string("\033[11;1HDividing size:\033[5;43m") + c.text + "\033[0m"),
              std::string::npos)
        << c.choice;
    EXPECT_EQ(settings().divide_size, c.kilobytes) << c.choice;
    EXPECT_TRUE(settings().fixed_piece_size) << c.choice;
  }
  // Back to free-space sizing: the text changes, the last size stays.
  settings().menu_size_choice = 13;
  ApplyMenuSizeChoice(settings());
  DrawDividePage(0);
  settings().menu_size_choice = 0;
  ApplyMenuSizeChoice(settings());
  DrawDividePage(0);
  EXPECT_NE(
      sim_.TakeOutput().find("\033[11;1HDividing size:\033[37;37mAjust for target's free area."
                             "\033[0m"),
      std::string::npos);
  // The loop ended on choice 14 with 230000, so 128000 proves that choice 13 was applied and that
  // choice 0 then left the size untouched.
  EXPECT_EQ(settings().divide_size, 128000u);
  EXPECT_FALSE(settings().fixed_piece_size);
}

// Drawing is no place for the rule: a window too small for the menu draws
// nothing, and Go must still divide by the choice.
TEST_F(SettingsPages, DrawingTheDividePageChangesNoSetting) {
  StartValues();
  settings().menu_size_choice = 5;
  // Applying choice 5 would give 500 and true, so both start values differ from what a drawing
  // that applied it would leave.
  settings().divide_size = 1;
  settings().fixed_piece_size = false;
  DrawDividePage(3);
  EXPECT_NE(sim_.TakeOutput().find("500kbyte"), std::string::npos);
  EXPECT_FALSE(settings().fixed_piece_size);
  EXPECT_EQ(settings().divide_size, 1u);
  EXPECT_EQ(settings().menu_size_choice, 5);
}

TEST_F(SettingsPages, ThePagesOnlyDrawTheirChoiceNotTheOtherPage) {
  StartValues();
  settings().menu_size_choice = 5;
  settings().divide_size = 1;
  DrawCombinePage(0);
  EXPECT_EQ(settings().divide_size, 1u);
  EXPECT_EQ(sim_.TakeOutput().find("kbyte"), std::string::npos);
}

TEST_F(SettingsPages, PathsEndInTheirRows) {
  const std::string wide = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // three wide characters
  struct Case {
    const char* what;
    std::string path;
    std::string shown;
  };
  // The label takes 14 of 80 columns, leaving 66 for the path. "A:\" and 63 letters fill them
  // exactly. The wide case needs 3 + 60 + 1 + 6 = 70, so its start gives way to "...": 3 + 56 + 1
  // + 6 = 66.
  const Case cases[] = {
      {"fits", "A:\\" + std::string(63, 'S'), "A:\\" + std::string(63, 'S')},
      {"longest", "A:\\" + std::string(kTextMax - 3, 'S'), "..." + std::string(63, 'S')},
      {"wide characters", "A:\\" + std::string(60, 'w') + "\\" + wide,
       "..." + std::string(56, 'w') + "\\" + wide},
      {"tab in a name", "A:\\a\tb\\" + std::string(50, 't'), "A:\\a?b\\" + std::string(50, 't')},
  };
  for (bool utf8 : {true, false}) {
    for (const Case& c : cases) {
      sim_.SetUtf8(utf8);
      StartValues();
      SetSource(c.path);
      // The added backslash makes the path of the "fits" case 67 columns, one too many for the
      // target row.
      SetTarget(c.path + "\\");
      DrawDividePage(1);
      ScreenModel screen;
      screen.Feed(sim_.TakeOutput());
      EXPECT_EQ(screen.Row(7), "Divide file  :" + c.shown) << c.what;
      // A path running past column 80 would spill into the blank row below its own, which is 8 for
      // the source and 10 for the target.
      EXPECT_EQ(screen.Row(8), "") << c.what;
      EXPECT_EQ(screen.Row(10), "") << c.what;
      EXPECT_LE(TextColumns(screen.Row(9)), 80) << c.what;
      EXPECT_EQ(screen.Row(9).substr(0, 14), "Target  path :") << c.what;
    }
  }
}

}  // namespace
}  // namespace karv
