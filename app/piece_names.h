#ifndef KARV_APP_PIECE_NAMES_H_
#define KARV_APP_PIECE_NAMES_H_

#include <cstddef>

#include "app/run_settings.h"

namespace karv {

/// The piece names that are not base name + ".001" for the first piece.
/// JobPaths' first_suffix holds what follows the base name in piece 1's
/// name; PieceNameOf and NextPieceName use it, so that every place naming
/// pieces agrees. Pieces 2 on are always base name + ".%03d".

/// The base of the DOS name a divide stores in the header for a file named
/// file_name (HeaderFieldNameOf): up to its first dot, cut to the 8
/// bytes DOS keeps, in upper case as DOS reads it; a Shift JIS double-byte
/// character is kept whole and as it is. These are the names the stub
/// opens, NAME.EXE, NAME.002 ... out holds size bytes.
void DosPieceBase(const char* file_name, char* out, size_t size);

/// Where a set's pieces are named: in the target folder (a divide writing
/// them) or in the folder of the piece given (a combine, test or list
/// reading them).
enum class PieceFolder { kTarget, kSource };

/// The folder text a piece name on side starts with.
const char* PieceFolderPath(const JobPaths& paths, PieceFolder side);

/// Advances the piece counter and sets the piece name: target path (divide)
/// or source directory (combine) + base name + ".%03d", piece 1 + the
/// first suffix when there is one. 0, or the exit code (1) after the
/// refusal of a name too long to hold.
int NextPieceName(JobPaths& paths, PieceFolder side);

/// The name of piece number of the set into out (size bytes), as
/// NextPieceName forms it; returns the length (may exceed size - 1).
int PieceNameOf(const JobPaths& paths, PieceFolder side, int number, char* out, size_t size);

}  // namespace karv

#endif  // KARV_APP_PIECE_NAMES_H_
