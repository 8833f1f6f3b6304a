/*
 * Runs the whole menu loop on the simulated platform with typed keys, then checks the exit code,
 * the records and the exact output. All keys are queued before the run starts, so each list must
 * also answer the prompts that Go opens and finish with a quit key. Expected screens come from
 * drawing the menu again with the records as they stand after the run.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/run_settings.h"
#include "app/screens.h"
#include "menu/menu.h"
#include "menu/menu_mode.h"
#include "menu/menu_screen.h"
#include "menu/menu_test_support.h"

namespace karv {
namespace {

const char kStartLine[] =
    "\n\n\t\t\x81\x9A\x83\x81\x83\x6A\x83\x85\x81\x5B\x83\x82\x81\x5B\x83\x68\x8B\x4E\x93\xAE\x81"
    "\x9A"
    "\n\n";
// Go clears the screen and prints this heading first, so the cases use it to find where Go's
// output begins.
const char kGoHead[] = "\033[2J\nKARV  Version 1.38 beta    Feb 12 1996\n\n";
const char kPathBox[] = "\033[22;9HSelect filename and path         L1984\n";
const char kHitAnyKey[] = "Hit any key ......        ";

class RunMenu : public MenuTest {
 protected:
  // Checking that no keys are left proves that the run consumed the whole list and did not end
  // early. The output is left for the caller to take.
  int Run(const std::string& keys) {
    sim_.AddKeys(keys);
    int rc = RunMenuToEnd();
    EXPECT_EQ(sim_.KeysLeft(), 0u);
    return rc;
  }
};

// The menu is drawn once before the key is read and once more after it, because quitting takes
// effect only after the redraw. Hence two equal screens.
TEST_F(RunMenu, QuitKeysRedrawOnceMoreAndEndWithZero) {
  for (const char* key : {"\x1b", "Q", "q"}) {
    records_ = JobRecords();  // each key on the records of a fresh process
    EXPECT_EQ(Run(key), 0) << key;
    std::string out = sim_.TakeOutput();
    std::string screen = Screen(0);
    EXPECT_EQ(out, kStartLine + screen + screen) << key;
  }
}

// Entering menu mode overwrites whatever settings were there before, while the sort byte keeps its
// initial value.
TEST_F(RunMenu, StartsWithTheMenuValues) {
  settings() = {Command::Help, 9, 900, 0, 0, 0};
  EXPECT_EQ(Run("q"), 0);
  EXPECT_EQ(settings().command, Command::Divide);
  EXPECT_EQ(settings().menu_size_choice, 0);
  EXPECT_EQ(settings().file_info_check, 1);
  EXPECT_EQ(settings().gvram_use, 1);
  EXPECT_EQ(settings().counter_bar, 1);
  EXPECT_EQ(sort_, kInitialSortSettings);
}

// Five drawings are expected: one at the start and one for each of the four keys. The sort byte
// runs 0x1B, 0x1C, 0x10, 0x11, and q repeats the last text.
TEST_F(RunMenu, ThreeFilesSortPressesFromTheStart) {
  EXPECT_EQ(Run("FFFq"), 0);
  std::string out = sim_.TakeOutput();
  const std::string sort = "F  :File sort  =";
  std::vector<std::string> shown;
  for (size_t at = out.find(sort); at != std::string::npos; at = out.find(sort, at + 1)) {
    size_t from = at + sort.size();
    // The sort text runs from its label up to the escape sequence that positions the next help
    // row.
    shown.push_back(out.substr(from, out.find("\033[19;", from) - from));
  }
  std::vector<std::string> want = {"Size Down\n", "Ext    Down\n", "No sort\n", "FlName Up  \n",
                                   "FlName Up  \n"};
  EXPECT_EQ(shown, want);
  EXPECT_EQ(sort_, 0x11);
}

// Three keys without a meaning, the quit key and the first drawing make five equal screens.
TEST_F(RunMenu, AKeyInNoGroupOnlyRedraws) {
  EXPECT_EQ(Run("\rZ\x7fq"), 0);
  std::string out = sim_.TakeOutput();
  std::string screen = Screen(0);
  EXPECT_EQ(out, kStartLine + screen + screen + screen + screen + screen);
}

// The fourth 2 moves to row 4, where the single space turns the counter bar off. Four 8s then
// climb back to row 0, and 6 steps from Divide to Combine.
TEST_F(RunMenu, ChoicesAreKeptAcrossRedraws) {
  // Down to the size row, three sizes on, Up to the command row, Combine.
  EXPECT_EQ(Run("222   2 88886q"), 0);
  EXPECT_EQ(settings().command, Command::Combine);
  EXPECT_EQ(settings().menu_size_choice, 3);
  EXPECT_EQ(settings().divide_size, 300u);
  EXPECT_EQ(settings().counter_bar, 0);
  std::string out = sim_.TakeOutput();
  // Searched in the whole output, because the last screen is Combine's and no longer shows the
  // size. The 5;43 is the colour of the row under the cursor.
  EXPECT_NE(out.find("\033[11;1HDividing size:\033[5;43m300kbyte\033[0m"), std::string::npos);
  std::string last = Screen(0);
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
  EXPECT_NE(last.find("Counter bar  :\033[37;37mNot shows counter bar .   "), std::string::npos);
}

// In each list the space answers the box's prompt and q then leaves the menu. The 6 in the third
// list selects Combine, so both commands are covered.
TEST_F(RunMenu, GoWithAMissingPathShowsTheBoxAndRunsNothing) {
  struct Case {
    const char* keys;
    const char* source;
    const char* target;
  };
  const Case cases[] = {
      {"G q", "", ""},
      {"g q", "A:\\BIG.BIN", ""},
      {"6G q", "", "A:\\OUT\\"},
  };
  for (const Case& c : cases) {
    SetSource(c.source);
    SetTarget(c.target);
    EXPECT_EQ(Run(c.keys), 0) << c.keys;
    std::string out = sim_.TakeOutput();
    size_t go = out.find(kGoHead);
    ASSERT_NE(go, std::string::npos) << c.keys;
    EXPECT_EQ(Count(out, kPathBox), 1u) << c.keys;
    EXPECT_GT(out.find(kPathBox), go);
    // Anchored at row 20, column 5: the frame from row 21, column 7, the
    // prompt on its bottom border at column 11.
    EXPECT_NE(out.find("\033[21;7H+----------------------------------------+\n", go),
              std::string::npos);
    EXPECT_NE(out.find("\033[23;11HHit any key", go), std::string::npos);
    EXPECT_EQ(out.find("Deviding\n"), std::string::npos);
    EXPECT_EQ(out.find("Combining\n"), std::string::npos);
    // The box's own prompt is the only one: no hit-any-key after a command.
    EXPECT_EQ(Count(out, kHitAnyKey), 1u) << c.keys;
    EXPECT_STREQ(paths().source_path, c.source);
    EXPECT_STREQ(paths().target_path, c.target);
    // An empty piece name, like the unchanged paths, shows that the refused Go left the job's
    // paths as they were.
    EXPECT_EQ(paths().piece_name[0], '\0');
  }
}

// The expected texts are captured first by calling the two screens directly. From Divide, 66
// reaches Version, and 4 steps back with a wrap to Help.
TEST_F(RunMenu, GoWithVersionOrHelpRunsWithoutPaths) {
  ShowVersion();
  std::string version = sim_.TakeOutput();
  ShowUsage();
  std::string usage = sim_.TakeOutput();
  struct Case {
    const char* keys;
    Command command;
    std::string screen;
  };
  const Case cases[] = {
      {"66G q", Command::Version, version + "\n"},
      {"4G q", Command::Help, usage},
      {"4g\rq", Command::Help, usage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.keys), 0) << c.keys;
    std::string out = sim_.TakeOutput();
    EXPECT_EQ(settings().command, c.command);
    // After the command's screen comes the closing prompt, and once a key answers it the menu is
    // drawn again.
    std::string after_go = std::string(kGoHead) + c.screen + kHitAnyKey + Screen(0);
    ASSERT_GE(out.size(), after_go.size() + Screen(0).size());
    // The q at the end adds one more menu screen, so the compared part stops one screen before the
    // end of the output.
    EXPECT_EQ(out.substr(out.size() - after_go.size() - Screen(0).size(), after_go.size()),
              after_go)
        << c.keys;
    EXPECT_EQ(out.find(kPathBox), std::string::npos);
  }
}

}  // namespace
}  // namespace karv
