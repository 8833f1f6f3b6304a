#ifndef KARV_COMBINE_RECOVERY_SET_H_
#define KARV_COMBINE_RECOVERY_SET_H_

#include <cstdint>

#include "app/job.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "services/vodarn.h"

namespace karv {

/// How a combine finds and judges the recovery pieces of a set. A recovery
/// piece is accepted only when its header block is the set's block as
/// divide makes it for that number (every identity field, byte for byte)
/// and its table is valid; the pieces come from outside, so nothing read
/// from them is trusted before that.

/// The set's count of recovery pieces in a header block's valid record (0:
/// none, or no record).
int SetRecoveryCount(const uint8_t* block);

/// Opens the piece whose header block gives the set's values: the source
/// path when it names a recovery piece (BASE.R01 ...), else the first piece
/// (the piece name), else the first recovery piece of the set that opens
/// and is one, so that a set whose first piece is lost still combines.
/// Returns its handle, or 0 when none opens.
Handle OpenReferencePiece(const Job& job);

/// Reads recovery piece number's header block and table from handle (at
/// its start) and accepts them against the set's block (set_block): true
/// fills table. When known is given, the table must also be the same as
/// that one but for its number and parity CRC.
bool ReadRecoveryPiece(Handle handle, const uint8_t* set_block, int number,
                       const RecoveryTable* known, RecoveryTable* table);

/// True when a data piece's header block is the set's block for piece
/// number (1 for the first): the same bytes but for the piece number and
/// the data CRC. The number must be `number`, or 999 for the last of
/// data_pieces; with data_pieces 0 (not known yet) either will do.
bool DataPieceBelongs(const uint8_t* block, const uint8_t* set_block, int number,
                      int data_pieces);

}  // namespace karv

#endif  // KARV_COMBINE_RECOVERY_SET_H_
