/*
 * Draws the complete menu from the current records as text with ANSI escape sequences.
 * DrawMenuScreen clears the screen first, then prints the title, the command row, a settings page
 * for Divide or Combine, and the sort rows; Version and Help have no page. Nothing is remembered
 * between calls, so each change needs a full redraw.
 */
#include "menu/menu_screen.h"

#include <cstdint>

#include "app/run_settings.h"
#include "base/build_info.h"
#include "menu/menu_mode.h"
#include "menu/settings_pages.h"
#include "platform/console.h"

namespace karv {

namespace {

struct CommandEntry {
  Command command;
  const char* text;
};

// Every text carries its own attribute reset, which ends the highlight that DrawCommandRow
// switches on before the selected entry.
const CommandEntry kCommandEntries[] = {
    {Command::Divide, "1.Divide\033[0m  "},
    {Command::Combine, "2.Combin\033[0m  "},
    {Command::Version, "4.Shows Version   \033[0m  "},
    {Command::Help, "5.Shows help  \033[0m"},
};

const char* const kFileSortTexts[] = {"No sort\n", "FlName", "Date", "Size", "Ext   "};
const char* const kDirSortTexts[] = {"No Sort\n", "Dir Name ", "Date"};

void DrawCommandRow(Command command, int line) {
  ConsolePrint("\033[5;1HCommand      :");
  for (const CommandEntry& e : kCommandEntries) {
    if (e.command == command) {
      // The format already contains the 7 for reverse video, so the cursor row adds blink and
      // yellow as 7;5;33.
      if (line == 0) {
        ConsolePrint("\033[7;%d;%dm", 5, 33);
      } else {
        ConsolePrint("\033[7;%d;%dm", 7, 37);
      }
    }
    ConsolePrint("%s", e.text);
  }
}

// With the initial 0x1B, the file key is 3 with bit 3 set, shown as "Size Down", and the directory
// key is 1 with bit 7 clear, shown as "Dir Name Up".
void DrawSortRows(uint8_t sort_settings) {
  ConsolePrint("\033[18;0HTen key : Select    Space : Change select  ");
  ConsolePrint("      F  :File sort  =");
  unsigned file_key = sort_settings & sort_bits::kFileKey;
  // The F cycle never gives keys 5 to 7; they show no key text.
  if (file_key < sizeof kFileSortTexts / sizeof kFileSortTexts[0]) {
    ConsolePrint("%s", kFileSortTexts[file_key]);
  }
  // Key 0 has no direction to show, and its text already ends the line.
  if (file_key != 0)
    ConsolePrint("%s", (sort_settings & sort_bits::kFileDown) ? " Down\n" : " Up  \n");

  ConsolePrint("\033[19;0HG : Go              Esc , Q : Return to system");
  ConsolePrint("   R : Dir sort  =");
  // kDirKey applies to the shifted value, whereas kDirDown below tests the unshifted byte.
  unsigned dir_key = (sort_settings >> sort_bits::kDirShift) & sort_bits::kDirKey;
  if (dir_key < sizeof kDirSortTexts / sizeof kDirSortTexts[0]) {
    ConsolePrint("%s", kDirSortTexts[dir_key]);
  }
  if (dir_key != 0) ConsolePrint("%s", (sort_settings & sort_bits::kDirDown) ? "Down\n" : "Up  \n");
}

}  // namespace

void DrawMenuScreen(const MenuJob& menu, int line) {
  RunSettings& settings = menu.job.settings;
  ConsolePrint("\033[2J");
  ConsolePrint("\033[2;7H\033[4;36m====  KARV  %s  file divide&combine tool menu  ====\033[0m",
               kVersionText);
  DrawCommandRow(settings.command, line);
  if (settings.command == Command::Divide) {
    DrawDividePage(settings, menu.job.paths, line);
  } else if (settings.command == Command::Combine) {
    DrawCombinePage(settings, menu.job.paths, line);
  }
  DrawSortRows(menu.records.sort_settings);
}

}  // namespace karv
