#include "app/karv_main.h"

#include "app/build_info.h"
#include "app/command_line.h"
#include "app/run_settings.h"
#include "app/screens.h"
#include "combine/combine.h"
#include "divide/divide.h"
#include "menu/menu.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace karv {

void KarvMain(int argc, const char* const* argv) {
  // The beta sign is part of the banner text, so it is converted with it.
  ConsolePrint("\nKARV  %s\x83\xC0    %s\n", kVersionText, kBuildDate);
  ParseCommandLine(argc, argv);
  if (g_run_settings.command == Command::Menu) RunMenuMode();
  switch (g_run_settings.command) {
    case Command::Divide:
      ConsolePrint("\nDividing\n");
      DividePieces();
      break;
    case Command::Combine:
      ConsolePrint("\nCombining\n");
      CombinePieces();
      break;
    case Command::Version:
      ShowVersion();
      break;
    case Command::Help:
      ShowUsage();
      break;
    default:
      ConsolePrint("System error :L0756\n");
      break;
  }
  ExitProgram(0);
}

}  // namespace karv
