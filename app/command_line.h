#ifndef KARV_APP_COMMAND_LINE_H_
#define KARV_APP_COMMAND_LINE_H_

#include <cstddef>

#include "app/run_extras.h"
#include "app/run_settings.h"
#include "base/path_text.h"

namespace karv {

/// Each operation works on the records it is given. The extras matter to the naming only: with
/// dos_names the pieces are named for DOS (piece_names.h).

/// The forms that return an int give 0 when the run goes on, else the exit
/// code the entry ends the run with, after their lines.

/// Fills RunSettings and JobPaths from the arguments (count includes the
/// program name). 1 after the usage or version screen that a lone first
/// argument asks for, and after the refusal of a text too long to hold.
int ParseCommandLine(int argc, const char* const* argv, RunSettings& settings, JobPaths& paths,
                     const RunExtras& extras = RunExtras());

/// The same path work for a run started from menu mode.
int PreparePaths(const RunSettings& settings, JobPaths& paths,
                 const RunExtras& extras = RunExtras());

/// The paths of a run over a piece set given by one of its files (test and
/// list): the file given is the source path, its name up to the first dot the base name, its folder
/// the source directory, and piece 1 base name + ".001" until OpenSetStart
/// settles it. 0, or the exit code (1) after the clear line for a path too
/// long to hold.
int PrepareSetPaths(JobPaths& paths, const char* first_piece);

/// Sets the base name from the source path, the first piece's suffix, and
/// the piece counter to 0. With extras.dos_names the base name is the base
/// of the header's DOS name (DosPieceBase) and piece 1 is BASE.EXE.
void DeriveBaseName(JobPaths& paths, const RunExtras& extras = RunExtras());

}  // namespace karv

#endif  // KARV_APP_COMMAND_LINE_H_
