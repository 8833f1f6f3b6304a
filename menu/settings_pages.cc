/*
 * Prints the five setting rows for Divide and Combine. Each page function prepares its own third
 * row, and DrawPage fills in the other four from a table of texts, the settings and the paths.
 * Values are built as a colour prefix plus text in a local buffer and then inserted into a row
 * format that places the row and resets the colour.
 */
#include "menu/settings_pages.h"

#include <cstdio>
#include <string>

#include "app/medium_sizes.h"
#include "app/run_settings.h"
#include "menu/size_choice.h"
#include "platform/console.h"
#include "platform/fit_text.h"
#include "platform/platform.h"

namespace karv {

namespace {

// Large enough for the longest prefix and any path the records hold.
constexpr size_t kValueBytes = 2 * (kTextMax + 1);
// A path value starts at column 15 and ends by column 80: a longer one would
// wrap into the rows below.
constexpr int kPathColumns = 66;

// Two numbers for one escape sequence, so every value format can take the same pair of arguments.
struct Pair {
  int a, b;
};

Pair PairFor(int k, int line) { return k == line ? Pair{5, 43} : Pair{37, 37}; }

// These strings are used as printf formats: each row takes one string, and each value text takes
// exactly two ints. Changing a placeholder means changing the calls too.
struct PageTexts {
  const char* rows[5];
  const char* no_source;
  const char* no_target;
  const char* bar_on;
  const char* bar_off;
  const char* gvram_on;
  const char* gvram_off;
};

const PageTexts kDivideTexts = {
    {"\033[7;1HDivide file  :%s\033[0m", "\033[9;1HTarget  path :%s\033[0m",
     "\033[11;1HDividing size:%s\033[0m", "\033[13;1HCounter bar  :%s\033[0m",
     "\033[14;1HUse GVRAM    :%s\033[0m"},
    "\033[%d;%d;35mFile not selected.          ",
    "\033[%d;%d;35mPath not selected .     ",
    "\033[%d;%dmShows counter bar.      ",
    "\033[%d;%dmNot shows counter bar.    ",
    "\033[%d;%dmIf it can't use main memory,it uses GVRAM.(Fast) ",
    "\033[%d;%dmNot use GVRAM ,any way.(Slow)       ",
};

const PageTexts kCombineTexts = {
    {"\033[7;1HCombining    :%s\033[0m", "\033[9;1HTarget path  :%s\033[0m",
     "\033[11;1HFile info.   :%s\033[0m", "\033[13;1HCounter bar  :%s\033[0m",
     "\033[14;1HUse GVRAM    :%s\033[0m"},
    "\033[%d;%d;35mNot selected file           ",
    "\033[%d;%d;35mNot selected path .     ",
    "\033[%d;%dmShows counter bar .     ",
    "\033[%d;%dmNot shows counter bar .   ",
    "\033[%d;%dmIf it can't use main memory,it use GVRAM.(Fast) ",
    "\033[%d;%dmIt is not use GVRAM,any way.(Slow)  ",
};

// The buffer must hold kValueBytes. The missing text serves as the format itself, while a real
// path is passed as an argument, so a percent sign in a file name is printed as it is.
void PathValue(char* out, const char* path, const char* missing, Pair p) {
  if (path[0] == '\0') {
    std::snprintf(out, kValueBytes, missing, p.a, p.b);
  } else {
    const std::string shown = FitTail(path, kPathColumns, Plat().ConsoleIsUtf8());
    std::snprintf(out, kValueBytes, "\033[%d;%dm%s", p.a, p.b, shown.c_str());
  }
}

// Any nonzero flag counts as on. The chosen text is the format and takes both colour numbers.
void FlagValue(char* out, int16_t flag, const char* on, const char* off, Pair p) {
  std::snprintf(out, kValueBytes, flag != 0 ? on : off, p.a, p.b);
}

// Rows 1, 2, 4 and 5 are alike on both pages; row 3 is the page's own.
void DrawPage(const PageTexts& t, const RunSettings& settings, const JobPaths& paths, int line,
              const char* row3_value) {
  // One buffer serves four rows, so each row must be printed before the next value is written into
  // it.
  char value[kValueBytes];
  PathValue(value, paths.source_path, t.no_source, PairFor(1, line));
  ConsolePrint(t.rows[0], value);
  PathValue(value, paths.target_path, t.no_target, PairFor(2, line));
  ConsolePrint(t.rows[1], value);
  // The third value arrives with its colour prefix already in place, so only the row format is
  // applied here.
  ConsolePrint(t.rows[2], row3_value);
  FlagValue(value, settings.counter_bar, t.bar_on, t.bar_off, PairFor(4, line));
  ConsolePrint(t.rows[3], value);
  FlagValue(value, settings.gvram_use, t.gvram_on, t.gvram_off, PairFor(5, line));
  ConsolePrint(t.rows[4], value);
}

}  // namespace

void DrawDividePage(const RunSettings& settings, const JobPaths& paths, int line) {
  // The choice is used directly as an index into the table of sizes, so it has to stay within that
  // table.
  const MediumSize& entry = kMediumSizes[MenuSizeChoice(settings)];
  Pair p = PairFor(3, line);
  char size[kValueBytes];
  std::snprintf(size, sizeof size, "\033[%d;%dm%s", p.a, p.b, entry.menu_text);
  DrawPage(kDivideTexts, settings, paths, line, size);
}

void DrawCombinePage(const RunSettings& settings, const JobPaths& paths, int line) {
  Pair p = PairFor(3, line);
  char info[kValueBytes];
  // Combine's third row is a flag, so it uses the same on/off helper as rows 4 and 5, with its
  // texts given here instead of in the table.
  FlagValue(info, settings.file_info_check, "\033[%d;%dmCheck file infomation (default)   ",
            "\033[%d;%dmNot check file imfomation.  ", p);
  DrawPage(kCombineTexts, settings, paths, line, info);
}

}  // namespace karv
