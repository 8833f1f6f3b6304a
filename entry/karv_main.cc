#include "entry/karv_main.h"

#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/empty_paths.h"
#include "app/job.h"
#include "app/long_options.h"
#include "app/run_extras.h"
#include "app/run_settings.h"
#include "app/screens.h"
#include "base/build_info.h"
#include "combine/add_recovery.h"
#include "combine/combine.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_list.h"
#include "combine/repair.h"
#include "combine/set_json.h"
#include "combine/set_report.h"
#include "divide/divide.h"
#include "menu/menu.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/reporter.h"

namespace karv {
namespace {

// What a step of the entry decided: the run goes on, or ends with code.
struct Ending {
  bool now;
  int code;
};
constexpr Ending kGoOn{false, 0};
Ending EndWith(int code) { return Ending{true, code}; }

// The long options are taken off the line first: a refusal ends the run
// before anything is read or written, and the screens they ask for end it
// with exit code 0, unlike the first-argument forms.
Ending TakeLongOptions(bool split, const std::string& refusal, const LongOptions* options,
                       RunExtras& extras) {
  if (!split) {
    ConsolePrint("%s\n", refusal.c_str());
    return EndWith(1);
  }
  if (options->help) {
    ShowUsage();
    return EndWith(0);
  }
  if (options->version) {
    ShowVersion();
    return EndWith(0);
  }
  if (options->has_size) extras.piece_bytes = options->size_bytes;
  extras.dos_names = options->dos;
  extras.recovery = options->recovery;
  extras.verify = options->verify;
  extras.exec = options->exec.empty() ? nullptr : options->exec.c_str();
  std::snprintf(extras.file_name, sizeof extras.file_name, "%s", options->name.c_str());
  extras.to_standard_output = CombinesToStandardOutput(options->argc, options->argv.data());
  extras.resume = options->resume;
  return kGoOn;
}

// A --json with --test or --list that no screen wins over: standard output
// is the object's, or nothing's when the line is refused.
bool WantsJson(const LongOptions& options) {
  return options.json && (options.test || options.list) && !options.help && !options.version;
}

// A run whose standard output is one JSON object: a well-formed --json
// (which comes only with --test or --list).
bool IsJsonRun(bool split, const LongOptions& options) { return split && WantsJson(options); }

// Standard output carries data in a combine to "-" and with --json: every
// line, a refused one too, goes to standard error.
bool LinesToStandardError(const LongOptions& options) {
  return CombinesToStandardOutput(options.argc, options.argv.data()) || WantsJson(options);
}

// --test, --list, --repair and --add-recovery: one run over a piece set, then the end;
// with --json the object built from its report, on standard output, after
// its lines.
Ending RunSetCommand(const Job& job, const LongOptions& options) {
  if (options.repair) {
    ConsolePrint("\nRepairing\n");
    return EndWith(RepairPieceSet(job, options.repair_piece.c_str()));
  }
  if (options.add_recovery != 0) {
    ConsolePrint("\nAdding recovery pieces\n");
    return EndWith(
        AddRecoveryPieces(job, options.add_recovery, options.add_recovery_piece.c_str()));
  }
  if (!options.test && !options.list) return kGoOn;
  SetReport report;
  int code = 0;
  if (options.test) {
    ConsolePrint("\nTesting\n");
    code = TestPieceSet(job, options.test_piece.c_str(), &report);
  } else {
    ConsolePrint("\nListing\n");
    code = ListPieceSet(job, options.list_piece.c_str(), &report);
  }
  if (options.json) {
    const std::string json = SetReportJson(report, code);
    Plat().WriteOut(json.data(), json.size());
  }
  return EndWith(code);
}

}  // namespace

bool LinesGoToStandardError(int argc, const char* const* argv) {
  LongOptions options;
  std::string refusal;
  SplitLongOptions(argc, argv, &options, &refusal);
  return LinesToStandardError(options);
}

int RunKarv(int argc, const char* const* argv) {
  // Splitting the long options prints nothing: it comes before the banner
  // so that the reporter can be chosen first.
  LongOptions options;
  std::string refusal;
  const bool split = SplitLongOptions(argc, argv, &options, &refusal);
  // Standard output carries data only in a --json run and a combine to "-":
  // all their text, the banner, lines and prompts, goes to standard error;
  // any other run's to the terminal on standard output.
  // A refused line goes there too: its ordinary arguments are gathered
  // whatever the refusal.
  const bool data_out = CombinesToStandardOutput(options.argc, options.argv.data());
  if (data_out) Plat().CarryDataOnStandardOutput();
  SetReporter(LinesToStandardError(options) ? ErrorReporter() : TerminalReporter());
  // The beta sign is part of the banner text, so it is converted with it.
  ConsolePrint("\nKARV  %s\x83\xC0    %s\n", kVersionText, kBuildDate);
  // The run's records live here, for the whole process.
  JobRecords records;
  const Job job = records.On(Plat());
  Ending ending = TakeLongOptions(split, refusal, &options, job.extras);
  if (ending.now) return ending.code;
  // The data would go to /dev/null, which stands for a closed descriptor 1.
  if ((data_out || IsJsonRun(split, options)) && Plat().StandardOutputWasClosed()) {
    ConsolePrint("karv: standard output is closed: nowhere to write the data\n");
    return 1;
  }
  // --test, --list and --repair stand alone (no ordinary argument goes with them):
  // their runs are dispatched here, before the ordinary command line.
  ending = RunSetCommand(job, options);
  if (ending.now) return ending.code;
  if (int code = RefuseEmptyPaths(options.argc, options.argv.data())) return code;
  if (int code = ParseCommandLine(options.argc, options.argv.data(), job.settings, job.paths,
                                  job.extras)) {
    return code;
  }
  if (job.settings.command == Command::Menu) return RunMenuMode(job);
  switch (job.settings.command) {
    case Command::Divide:
      ConsolePrint("\nDividing\n");
      return DividePieces(job);
    case Command::Combine:
      ConsolePrint("\nCombining\n");
      return CombinePieces(job);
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
  return 0;
}

void KarvMain(int argc, const char* const* argv) {
  // The one place the process ends (the engines still end it themselves on
  // the failures they do not return yet).
  ExitProgram(RunKarv(argc, argv));
}

}  // namespace karv
