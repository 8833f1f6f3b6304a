#include "menu/menu_go.h"

#include <cstdint>
#include <cstring>

#include "app/command_line.h"
#include "app/run_settings.h"
#include "app/screens.h"
#include "base/build_info.h"
#include "combine/combine.h"
#include "divide/divide.h"
#include "menu/menu_mode.h"
#include "menu/size_choice.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/screen_record.h"
#include "ui/boxes.h"
#include "wq4/wq4.h"

namespace karv {

const char kPathTooLongText[] = "Path is longer than 255 characters.\n";

namespace {

constexpr uint16_t kFileMode = browser_mode::kFiles;
constexpr uint16_t kDirectoryMode = browser_mode::kDirectories;

// Both boxes of the menu stand where the help rows are.
constexpr int kBoxRow = 20;
constexpr int kBoxCol = 5;

uint16_t BrowserModeFor(uint8_t sort_settings, uint16_t what) {
  return static_cast<uint16_t>((sort_settings << browser_mode::kFileSortShift) + what);
}

// Divide and combine need both paths given.
bool BothGiven(const GivenPaths& given) {
  return given.source_path[0] != '\0' && given.target_path[0] != '\0';
}

// A path the records cannot hold is refused rather than cut: a cut path
// would name another file or folder.
bool StoreChoice(const char* choice, char* field) {
  if (std::strlen(choice) > static_cast<size_t>(kTextMax)) {
    ShowErrorBox(kPathTooLongText, kBoxRow, kBoxCol);
    return false;
  }
  std::strcpy(field, choice);
  return true;
}

}  // namespace

int ChooseSourcePath(const MenuJob& menu) {
  char* choice = menu.records.choice;
  choice[kBrowserResultBytes] = '\0';
  const Browsed browsed =
      BrowseForPath(3, 8, BrowserModeFor(menu.records.sort_settings, kFileMode), choice);
  if (const int code = BrowserEndCode(browsed)) return code;
  if (browsed == Browsed::kChosen) StoreChoice(choice, menu.job.paths.source_path);
  return 0;
}

int ChooseTargetPath(const MenuJob& menu) {
  char* choice = menu.records.choice;
  choice[kBrowserResultBytes] = '\0';
  const Browsed browsed =
      BrowseForPath(3, 10, BrowserModeFor(menu.records.sort_settings, kDirectoryMode), choice);
  if (const int code = BrowserEndCode(browsed)) return code;
  if (browsed == Browsed::kLeft) return 0;
  AppendTargetSeparator(choice);
  StoreChoice(choice, menu.job.paths.target_path);
  return 0;
}

int RunGo(const Job& job) {
  // The run's screen is no drawing of its own: kept as it is written, so
  // that its prompts draw it again whole after a resize or a resume.
  ScreenRecord record;
  ConsolePrint("\033[2J");
  ConsolePrint("\nKARV  %sbeta    %s\n\n", kVersionText, kBuildDate);
  Command command = job.settings.command;
  // The size shown last may never have been drawn (a window too small for
  // the menu): Go divides by the choice itself.
  ApplyMenuSizeChoice(job.settings);
  bool engine = command == Command::Divide || command == Command::Combine;
  if (engine && !BothGiven(job.paths)) {
    ShowErrorBox("Select filename and path         L1984\n", kBoxRow, kBoxCol);
    return 0;
  }
  int code = 0;
  switch (command) {
    case Command::Divide:
      ConsolePrint("Deviding\n");
      code = PreparePaths(job.settings, job.paths);
      if (code == 0) code = DividePieces(job);
      break;
    case Command::Combine:
      ConsolePrint("Combining\n");
      code = PreparePaths(job.settings, job.paths);
      if (code == 0) code = CombinePieces(job);
      // The first row shows the file the combine rebuilt: the next Go is
      // given it.
      if (code == 0 && job.paths.output_path[0] != '\0')
        std::strcpy(job.paths.source_path, job.paths.output_path);
      break;
    case Command::Version:
      ShowVersion();
      ConsolePrint("\n");
      break;
    case Command::Help:
      ShowUsage();
      break;
    default:
      break;
  }
  // A failed run ends menu mode with its exit code, as from the command line.
  if (code != 0) return code;
  ShowHitAnyKey();
  return 0;
}

}  // namespace karv
