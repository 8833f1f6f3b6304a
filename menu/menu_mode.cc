/*
 * Runs the interactive menu as a loop that draws the screen, reads one key and applies it. A key
 * either changes the settings, the sort orders or the current row in place, or yields an action
 * that the loop carries out through the browser or Go. Quitting goes through the shared state: the
 * key is kept in last_key, and the next pass draws once more and returns 0. A nonzero code from
 * the browser or Go ends the loop and becomes the result.
 */
#include "menu/menu_mode.h"

#include <cstring>

#include "app/medium_sizes.h"
#include "app/run_settings.h"
#include "menu/menu.h"
#include "menu/menu_go.h"
#include "menu/menu_screen.h"
#include "menu/size_choice.h"
#include "platform/console.h"
#include "platform/full_screen.h"
#include "platform/platform.h"

namespace karv {

namespace {

constexpr int kEsc = 0x1B;
constexpr int kLastSizeChoice = kMediumSizeCount - 1;

// Both bounds matter: strchr finds the terminating null for key 0, and it converts its argument to
// char, so a code such as 0x147 would otherwise pass for 'G' (0x47).
bool In(int key, const char* keys) {
  return key > 0 && key < 256 && std::strchr(keys, key) != nullptr;
}

bool HasPage(const RunSettings& settings) {
  return settings.command == Command::Divide || settings.command == Command::Combine;
}

Command NextCommand(Command c) {
  switch (c) {
    case Command::Divide:
      return Command::Combine;
    case Command::Combine:
      return Command::Version;
    case Command::Version:
      return Command::Help;
    default:
      return Command::Divide;
  }
}

Command PreviousCommand(Command c) {
  switch (c) {
    case Command::Divide:
      return Command::Help;
    case Command::Help:
      return Command::Version;
    case Command::Version:
      return Command::Combine;
    default:
      return Command::Divide;
  }
}

// Holds only for 0 and 1; a 2 would become -1.
int16_t Toggle(int16_t v) { return static_cast<int16_t>(1 - v); }

// The size row steps the size choice on the divide page and toggles the
// file-information check on the combine page.
void StepSizeRow(RunSettings& settings, int step) {
  if (settings.command == Command::Divide) {
    // Wraps at both ends: one step past the last choice gives 0, one step back from 0 gives the
    // last.
    int c = settings.menu_size_choice + step;
    if (c > kLastSizeChoice) c = 0;
    if (c < 0) c = kLastSizeChoice;
    settings.menu_size_choice = static_cast<int16_t>(c);
    ApplyMenuSizeChoice(settings);
  } else {
    settings.file_info_check = Toggle(settings.file_info_check);
  }
}

MenuAction ChangeValue(RunSettings& settings, MenuState& state, bool next) {
  switch (state.line) {
    case 0:
      // The command changes only on row 0, the one row present under every command, so state.line
      // never points at a row the new command lacks.
      settings.command = next ? NextCommand(settings.command) : PreviousCommand(settings.command);
      return MenuAction::None;
    case 1:
      return next ? MenuAction::BrowseSource : MenuAction::None;
    case 2:
      return next ? MenuAction::BrowseTarget : MenuAction::None;
    case 3:
      StepSizeRow(settings, next ? 1 : -1);
      return MenuAction::None;
    case 4:
      settings.counter_bar = Toggle(settings.counter_bar);
      return MenuAction::None;
    case 5:
      settings.gvram_use = Toggle(settings.gvram_use);
      return MenuAction::None;
    default:
      return MenuAction::None;
  }
}

}  // namespace

// Steps the low bits through 0 to 4, then 9 to 12, and back to 0, leaving the directory order
// alone: 4 gives 5, which becomes 9, and 12 gives 13 % 13 = 0.
uint8_t NextFileSort(uint8_t settings) {
  int v = ((settings & sort_bits::kFileSetting) + 1) % 13;
  if (v == 5) v = 9;
  return static_cast<uint8_t>((settings & ~sort_bits::kFileSetting) | v);
}

// The same for the bits above the shift, through 0, 1, 2, 9, 10 and back to 0; the shift drops the
// file order, which the mask puts back.
uint8_t NextDirSort(uint8_t settings) {
  int u = ((settings >> sort_bits::kDirShift) + 1) % 11;
  if (u == 3) u = 9;
  return static_cast<uint8_t>((settings & sort_bits::kFileSetting) | (u << sort_bits::kDirShift));
}

bool IsQuitKey(int key) { return key == kEsc || key == 'Q' || key == 'q'; }

int16_t LastMenuLine(const RunSettings& settings) { return HasPage(settings) ? 5 : 0; }

void ResetMenuSettings(RunSettings& settings, MenuState& state) {
  SetDivideDefaults(settings);
  // Comes after the defaults so that they cannot overwrite what the size choice sets.
  ApplyMenuSizeChoice(settings);
  state.line = 0;
  state.last_key = 0;
}

MenuAction ApplyMenuKey(const MenuJob& menu, MenuState& state, int key) {
  RunSettings& settings = menu.job.settings;
  state.last_key = key;
  if (In(key, "Ff")) {
    menu.records.sort_settings = NextFileSort(menu.records.sort_settings);
  } else if (In(key, "Rr")) {
    menu.records.sort_settings = NextDirSort(menu.records.sort_settings);
  } else if (In(key, "8Ee")) {
    state.line = static_cast<int16_t>(state.line - 1);
    // Without a page the last row is 0, so moving up from row 0 stays there; with one it goes to
    // row 5.
    if (state.line < 0) state.line = LastMenuLine(settings);
  } else if (In(key, "25XxIi")) {
    state.line = static_cast<int16_t>(state.line + 1);
    if (state.line > LastMenuLine(settings)) state.line = 0;
  } else if (In(key, " 36DdOo")) {
    return ChangeValue(settings, state, true);
  } else if (In(key, "14SsUu")) {
    return ChangeValue(settings, state, false);
  } else if (In(key, "Gg")) {
    return MenuAction::Go;
  } else if (IsQuitKey(key)) {
    return MenuAction::Quit;
  }
  return MenuAction::None;
}

int RunMenuMode(const Job& job) {
  // Menu mode is entered once a process: its records live while it runs.
  MenuRecords records;
  return RunMenuMode(MenuJob{job, records});
}

int RunMenuMode(const MenuJob& menu) {
  // "\n\n\t\t★メニューモード起動★\n\n"
  ConsoleText(
      "\n\n\t\t\x81\x9A\x83\x81\x83\x6A\x83\x85\x81\x5B\x83\x82\x81\x5B\x83\x68"
      "\x8B\x4E\x93\xAE\x81\x9A\n\n");
  // Declared before the layer, whose drawing holds a reference to it, so it is destroyed after the
  // layer.
  MenuState state;
  ResetMenuSettings(menu.job.settings, state);
  // What a browser over the menu draws again under itself.
  ScreenLayer layer([&menu, &state] { DrawMenuScreen(menu, state.line); });
  for (;;) {
    const bool quit = IsQuitKey(state.last_key);
    // A window too small for the menu gets the notice of the key read instead.
    if (quit || !ScreenTooSmall()) DrawMenuScreen(menu, state.line);
    // The screen is left as just drawn.
    if (quit) return 0;
    const int key = PollFullScreenKey(true);
    if (key == kQuitRun) return 0;
    if (key == kScreenChanged) continue;  // drawn again whole
    int end_code = 0;
    switch (ApplyMenuKey(menu, state, key)) {
      case MenuAction::BrowseSource:
        end_code = ChooseSourcePath(menu);
        break;
      case MenuAction::BrowseTarget:
        end_code = ChooseTargetPath(menu);
        break;
      case MenuAction::Go:
        end_code = RunGo(menu.job);
        break;
      case MenuAction::None:
      // Nothing to do for Quit here: the top of the loop sees the key in last_key.
      case MenuAction::Quit:
        break;
    }
    if (end_code != 0) return end_code;
  }
}

}  // namespace karv
