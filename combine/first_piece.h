#ifndef KARV_COMBINE_FIRST_PIECE_H_
#define KARV_COMBINE_FIRST_PIECE_H_

#include <cstdint>

#include "app/run_settings.h"
#include "services/vodarn.h"

namespace karv {

/// A set's first piece known by its header block, whatever its name: the
/// reads the set start makes of a file given as, or looked for as, piece 1.

/// Whether the file at path is a first piece by its header block (a whole
/// block beginning "MZ" with the beta sign, numbered 1, or 999 with the
/// whole file's data), which goes into block (kPieceHeaderSize bytes).
/// With keep, a first piece stays open there, just past its header block
/// (0 otherwise), so that its header need not be read again.
bool IsFirstPieceFile(const Vodarn& files, const char* path, uint8_t* block,
                      Handle* keep = nullptr);

/// Combine side: when the source path names a file whose header block says
/// it is the first piece of its set (a piece numbered 1, or a one-piece set:
/// numbered 999 with the whole file's data), that file is piece 1 whatever
/// its name (BASE.EXE, a renamed piece) and the others follow as base name
/// + ".002" ...: sets first_suffix and the piece name and returns true.
/// Otherwise changes nothing and returns false; so does a name without an
/// extension, which names the set by its base as ever. Reads only the header.
/// With block and keep, an adopted piece's header block goes into block and
/// the piece stays open in *keep past it (0 when not adopted).
bool AdoptGivenFirstPiece(const Vodarn& files, JobPaths& paths, uint8_t* block = nullptr,
                          Handle* keep = nullptr);

}  // namespace karv

#endif  // KARV_COMBINE_FIRST_PIECE_H_
