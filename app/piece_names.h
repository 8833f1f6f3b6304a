#ifndef KARV_APP_PIECE_NAMES_H_
#define KARV_APP_PIECE_NAMES_H_

#include <cstddef>
#include <cstdint>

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

/// Whether the file at path is a first piece by its header block (a whole
/// block beginning "MZ" with the beta sign, numbered 1, or 999 with the
/// whole file's data), which goes into block (kPieceHeaderSize bytes).
bool IsFirstPieceFile(const char* path, uint8_t* block);

/// Combine side: when the source path names a file whose header block says
/// it is the first piece of its set (a piece numbered 1, or a one-piece set:
/// numbered 999 with the whole file's data), that file is piece 1 whatever
/// its name (BASE.EXE, a renamed piece) and the others follow as base name
/// + ".002" ...: sets first_suffix and the piece name and returns true.
/// Otherwise changes nothing and returns false; so does a name without an
/// extension, which names the set by its base as ever. Reads only the header.
bool AdoptGivenFirstPiece(JobPaths& paths);

}  // namespace karv

#endif  // KARV_APP_PIECE_NAMES_H_
