#include "app/karv_main.h"

#include <string>

#include "app/build_info.h"
#include "app/command_line.h"
#include "app/empty_paths.h"
#include "app/job.h"
#include "app/long_options.h"
#include "app/run_extras.h"
#include "app/run_settings.h"
#include "app/screens.h"
#include "combine/combine.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_list.h"
#include "divide/divide.h"
#include "menu/menu.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace karv {
namespace {

// An engine returns its failure; the entry ends the process with it.
void EndOnFailure(int code) {
  if (code != 0) ExitProgram(code);
}

// The long options are taken off the line first: a refusal ends the run
// before anything is read or written, and the screens they ask for end it
// with exit code 0, unlike the first-argument forms.
LongOptions TakeLongOptions(int argc, const char* const* argv) {
  LongOptions options;
  std::string refusal;
  if (!SplitLongOptions(argc, argv, &options, &refusal)) {
    ConsolePrint("%s\n", refusal.c_str());
    ExitProgram(1);
  }
  if (options.help) {
    ShowUsage();
    ExitProgram(0);
  }
  if (options.version) {
    ShowVersion();
    ExitProgram(0);
  }
  if (options.has_size) g_run_extras.piece_bytes = options.size_bytes;
  g_run_extras.dos_names = options.dos;
  g_run_extras.recovery = options.recovery;
  return options;
}

// --test and --list: one run over a piece set, then the end.
void RunSetCommand(const LongOptions& options) {
  if (options.test) {
    ConsolePrint("\nTesting\n");
    ExitProgram(TestPieceSet(ProcessJob(), options.test_piece.c_str()));
  }
  if (options.list) {
    ConsolePrint("\nListing\n");
    ExitProgram(ListPieceSet(ProcessJob(), options.list_piece.c_str()));
  }
}

}  // namespace

void KarvMain(int argc, const char* const* argv) {
  // The beta sign is part of the banner text, so it is converted with it.
  ConsolePrint("\nKARV  %s\x83\xC0    %s\n", kVersionText, kBuildDate);
  const LongOptions options = TakeLongOptions(argc, argv);
  // --test and --list stand alone (no ordinary argument goes with them):
  // their runs are dispatched here, before the ordinary command line.
  RunSetCommand(options);
  EndOnFailure(RefuseEmptyPaths(options.argc, options.argv.data()));
  ParseCommandLine(options.argc, options.argv.data());
  if (g_run_settings.command == Command::Menu) RunMenuMode();
  switch (g_run_settings.command) {
    case Command::Divide:
      ConsolePrint("\nDividing\n");
      EndOnFailure(DividePieces());
      break;
    case Command::Combine:
      ConsolePrint("\nCombining\n");
      EndOnFailure(CombinePieces());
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
