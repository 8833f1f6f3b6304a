#ifndef KARV_COMBINE_RECOVERY_SET_H_
#define KARV_COMBINE_RECOVERY_SET_H_

#include <cstddef>
#include <cstdint>

#include "app/job.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "pieceset/set_block.h"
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
/// path when it names a recovery piece (BASE.R01 ...) and is one, else the first piece
/// (the piece name), else the first recovery piece of the set that opens
/// and is one, so that a set whose first piece is lost still combines.
/// Returns its handle, or 0 when none opens; the name it opened goes into
/// opened (size bytes) when given.
Handle OpenReferencePiece(const Job& job, char* opened = nullptr, size_t size = 0);

/// How a recovery piece's header block and table fit the set, in the order
/// they are judged.
enum class RecoveryFit {
  kOk,
  kShort,        ///< no whole header block
  kNotRecovery,  ///< its header's piece number is no recovery piece's, or no count
  kOtherSet,     ///< its header is not the set's block (identity fields)
  kBadTable,     ///< its table does not read as a valid table
  kWrongNumber,  ///< its table (or header) is another recovery piece's
  kOtherTable,   ///< its table does not fit its header, the set's count or known
};

/// Reads the header block and table of recovery piece index number (1 to
/// G × N) from handle (at
/// its start) and judges them against the set's block (set_block): kOk
/// fills table. When known is given, the table must also be the same as
/// that one but for its number and parity CRC.
RecoveryFit FitRecoveryPiece(const Vodarn& files, Handle handle, const uint8_t* set_block,
                             int number, const RecoveryTable* known, RecoveryTable* table);
/// FitRecoveryPiece(...) == kOk: the piece is accepted.
bool ReadRecoveryPiece(const Vodarn& files, Handle handle, const uint8_t* set_block, int number,
                       const RecoveryTable* known, RecoveryTable* table);

/// How the parity of an accepted recovery piece reads.
enum class ParityCheck { kOk, kCutShort, kCrcDiffers };

/// Reads the table's shard length of parity from handle (at its place
/// after the table) through buffer (size bytes, any size), with its CRC-32
/// against the table's parity CRC. Memory stays that of the buffer.
ParityCheck CheckRecoveryParity(const Vodarn& files, Handle handle, const RecoveryTable& table,
                                uint8_t* buffer, uint32_t size);

/// True when a data piece's header block is the set's block for piece
/// number (1 for the first): the same bytes but for the piece number and
/// the data CRC. The number must be `number`, or 999 for the last of
/// data_pieces; with data_pieces 0 (not known yet) either will do.
bool DataPieceBelongs(const uint8_t* block, const uint8_t* set_block, int number, int data_pieces);

}  // namespace karv

#endif  // KARV_COMBINE_RECOVERY_SET_H_
