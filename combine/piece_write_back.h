#ifndef KARV_COMBINE_PIECE_WRITE_BACK_H_
#define KARV_COMBINE_PIECE_WRITE_BACK_H_

#include <cstdint>

#include "services/vodarn.h"

namespace karv {

/// How a piece of a set on the shelf is written anew, by the repair and by
/// the adding of recovery pieces: its head (header block, and a recovery
/// piece's table), then its data copied from another file, all under an
/// exclusive temporary name in its folder that is renamed over the piece
/// once whole and closed. Until the rename the old piece, if any, stays as
/// it was, so the piece is whole at every moment; on a failure the
/// temporary file goes (one a killed run leaves, a later run names:
/// left_temporaries.h).

/// Writes piece `name`: head_bytes of head, then length bytes of `from`
/// read at `at` through buffer (buffer_bytes, at least 1); with the
/// permission bits mode, or a new file's (-1). False after the line
/// "<failure> '<name>'", failure being e.g. "Failure on writing repaired
/// piece.".
bool WritePieceBack(const Vodarn& files, const char* name, const uint8_t* head, uint32_t head_bytes,
                    Handle from, uint64_t at, uint64_t length, uint8_t* buffer,
                    uint32_t buffer_bytes, const char* failure, int mode = -1);

}  // namespace karv

#endif  // KARV_COMBINE_PIECE_WRITE_BACK_H_
