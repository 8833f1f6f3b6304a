/*
 * Runs the job's shell command for a finished piece and, unless it ends with exit code 0, prints
 * why, lists the pieces written so far and returns a failure with code 1. RunPieceCommand
 * describes the piece to the command through three environment entries. Its failure path goes
 * through PrintFailure, then NamePiecesWritten, which builds its ranges from the counts alone and
 * does not look at the drive.
 */
#include "divide/piece_command.h"

#include <cstdio>
#include <string>

#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "base/path_text.h"
#include "platform/console.h"
#include "platform/error_text.h"
#include "platform/platform.h"

namespace karv {
namespace {

// "'first' to 'last'", or "'first'" for a range of one.
std::string RangeText(const std::string& first, const std::string& last) {
  if (first == last) return "'" + first + "'";
  return "'" + first + "' to '" + last + "'";
}

std::string DataName(const JobPaths& paths, int number) {
  char name[3 * (kTextMax + 1)];
  PieceNameOf(paths, PieceFolder::kTarget, number, name, sizeof name);
  return name;
}

std::string RecoveryName(const JobPaths& paths, int number) {
  char name[3 * (kTextMax + 1)];
  RecoveryPieceNameOf(paths, PieceFolder::kTarget, number, name, sizeof name);
  return name;
}

void PrintFailure(const CommandEnd& end, const char* piece) {
  // The meaning of end.code follows how: an exit code, a signal number, or an error number that
  // ErrorText turns into words.
  switch (end.how) {
    case CommandEnd::How::kExited:
      ConsolePrint("\nFailure of the --exec command (exit code %d).  '%s'\n", end.code, piece);
      break;
    case CommandEnd::How::kKilled:
      ConsolePrint("\nFailure of the --exec command (killed by signal %d).  '%s'\n", end.code,
                   piece);
      break;
    case CommandEnd::How::kNotStarted:
      ConsolePrint("\nFailure of the --exec command (/bin/sh cannot be started: %s).  '%s'\n",
                   ErrorText(end.code), piece);
      break;
  }
}

}  // namespace

Outcome RunPieceCommand(const Job& job, const char* piece, PiecesWritten written, bool last_data) {
  if (job.extras.exec == nullptr) return Done();
  char number[8];
  // A nonzero recovery count decides, whatever the data count: 3 data and 1 recovery give R01, 3
  // and 0 give 3.
  if (written.recovery != 0) {
    std::snprintf(number, sizeof number, "R%02d", written.recovery);
  } else {
    std::snprintf(number, sizeof number, "%d", written.data);
  }
  // The command runs on the host: the path as the host names it.
  const std::string piece_var = "KARV_PIECE=" + job.platform.CommandPath(piece);
  const std::string number_var = std::string("KARV_PIECE_NUMBER=") + number;
  // The entries point into the two strings above, which must live until RunCommand returns. A name
  // without an equals sign asks for that variable's removal.
  const char* vars[] = {piece_var.c_str(), number_var.c_str(),
                        last_data ? "KARV_LAST_PIECE=1" : "KARV_LAST_PIECE"};
  const CommandEnd end = job.platform.RunCommand(job.extras.exec, vars, 3);
  if (end.how == CommandEnd::How::kExited && end.code == 0) return Done();
  PrintFailure(end, piece);
  NamePiecesWritten(job.paths, written);
  return Failed(1);
}

void NamePiecesWritten(const JobPaths& paths, PiecesWritten written, const char* lead) {
  // Counts of 3 and 1 give 'B:BIG.001' to 'B:BIG.003', 'B:BIG.R01' after the lead; a count of 0
  // leaves its range out.
  std::string line = lead;
  if (written.data > 0) line += RangeText(DataName(paths, 1), DataName(paths, written.data));
  if (written.recovery > 0) {
    if (written.data > 0) line += ", ";
    line += RangeText(RecoveryName(paths, 1), RecoveryName(paths, written.recovery));
  }
  ConsolePrint("%s.\n", line.c_str());
}

}  // namespace karv
