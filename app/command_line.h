#ifndef KARV_APP_COMMAND_LINE_H_
#define KARV_APP_COMMAND_LINE_H_

#include <cstddef>

#include "app/path_text.h"
#include "app/run_settings.h"

namespace karv {

/// Each operation works on the records it is given; the forms without them
/// work on the process's single RunSettings and JobPaths.

/// Fills RunSettings and JobPaths from the arguments (count includes the
/// program name). Ends the process with exit code 1 for the usage and
/// version requests of a lone first argument, and for a text too long to
/// hold.
void ParseCommandLine(int argc, const char* const* argv, RunSettings& settings, JobPaths& paths);
void ParseCommandLine(int argc, const char* const* argv);

/// The same path work for a run started from menu mode.
void PreparePaths(const RunSettings& settings, JobPaths& paths);
void PreparePaths();

/// The paths of a run over a piece set given by its first piece (test and
/// list): that file is piece 1 and the piece name, its name up to the first
/// dot the base name, its folder the source directory. A path too long to
/// hold ends the process with a clear line.
void PrepareSetPaths(JobPaths& paths, const char* first_piece);

/// Sets the base name from the source path and the piece counter to 0.
void DeriveBaseName(JobPaths& paths);
void DeriveBaseName();

enum class PieceSide { DivideSide, CombineSide };

/// Advances the piece counter and sets the piece name: target path (divide)
/// or source directory (combine) + base name + ".%03d".
void NextPieceName(JobPaths& paths, PieceSide side);
void NextPieceName(PieceSide side);

/// The name of piece number of the set into out (size bytes), as
/// NextPieceName forms it; returns the length (may exceed size - 1).
int PieceNameOf(const JobPaths& paths, PieceSide side, int number, char* out, size_t size);
int PieceNameOf(PieceSide side, int number, char* out, size_t size);

}  // namespace karv

#endif  // KARV_APP_COMMAND_LINE_H_
