#ifndef KARV_COMBINE_RESUME_STATE_H_
#define KARV_COMBINE_RESUME_STATE_H_

#include <cstddef>
#include <cstdint>

#include "base/path_text.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "services/vodarn.h"

namespace karv {

/// The record of the pieces a combine from removable media has written:
/// NAME.karv-partial.state beside the output, so that --resume checks the
/// incomplete file without the earlier media. It holds the set's header
/// block and, piece by piece in order, each piece's data length and data
/// CRC: facts of the pieces, true whatever became of the output; the output
/// itself is checked against them. Each entry is written after its piece's
/// data, once the output is flushed, and flushed itself; an entry torn by a
/// power cut fails its checksum and ends the record there. Byte layout
/// (little-endian): "KVC1", unsigned 64-bit divided file size, the 1024-byte
/// block, unsigned 32-bit CRC-32 of the bytes before it; then 16 bytes per
/// piece from piece 1: unsigned 64-bit data length, unsigned 32-bit data
/// CRC, unsigned 32-bit CRC-32 of the piece's number (unsigned 32-bit) and
/// those 12 bytes.
///
/// A set with recovery pieces is written by offsets, its pieces not in
/// order, and its table is on the last media: its record begins "KVC2"
/// (the same head otherwise), so that a "KVC1" record reads as it always
/// did and neither is taken for the other. Its entries, in the order
/// written: unsigned 32-bit kind (1: a data piece, 2: the recovery table),
/// unsigned 32-bit body bytes, the body, unsigned 32-bit CRC-32 of the
/// entry's number (unsigned 32-bit, from 1), kind, byte count and body. A
/// data piece's body (28 bytes), once its data is in the output at its
/// place: unsigned 32-bit piece number, unsigned 32-bit flags (bit 0: the
/// piece is numbered the set's last, 999), unsigned 64-bit place (its data's
/// offset in the file), unsigned 64-bit data length, unsigned 32-bit CRC-32
/// of the data written. The table's body, once a recovery piece gave it: the
/// table as the recovery piece holds it (pieceset/recovery_record.h).

struct ResumeState {
  Handle handle;             ///< open for writing; 0 when none is kept
  char path[kTextMax + 24];  ///< its name
  int pieces;                ///< entries written
  bool by_offsets;           ///< a "KVC2" record: a set with recovery pieces
};

/// A piece as the record keeps it.
struct RecordedPiece {
  uint64_t length;
  uint32_t crc;
};

/// A data piece of a set with recovery pieces as its record keeps it.
struct PlacedPiece {
  int number;          ///< 1 for the first
  bool numbered_last;  ///< its header numbers it 999
  uint64_t at;         ///< its data's place in the file
  uint64_t length;
  uint32_t crc;  ///< of the data written
};

/// What the record of a set with recovery pieces holds.
struct PlacedRecord {
  uint8_t block[kPieceHeaderSize];
  uint64_t size;
  bool have_table;
  RecoveryTable table;
  int pieces;  ///< entries in placed
  PlacedPiece placed[kRecoverySetPiecesMax];
};

/// The record's name for output.
void ResumeStatePath(const char* output, char* out, size_t size);

/// Creates the record for output anew (an older one replaced) with the
/// set's block and size. False (state->handle 0) when it cannot be made: the
/// combine goes on without it.
/// by_offsets: the record of a set with recovery pieces ("KVC2").
bool BeginResumeState(const Vodarn& files, ResumeState* state, const char* output,
                      const uint8_t* set_block, uint64_t size, bool by_offsets = false);

/// Piece `place` (the next after the last entry) is in the output: flushes
/// the output, appends the entry and flushes the record. A failure lets the
/// record go (the combine goes on without it).
void RecordPiece(const Vodarn& files, ResumeState* state, Handle output, int place, uint64_t length,
                 uint32_t crc);

/// A set with recovery pieces: data piece `piece` is in the output at its
/// place. Flushes the output, appends the entry and flushes the record; a
/// failure lets the record go.
void RecordPlacedPiece(const Vodarn& files, ResumeState* state, Handle output,
                       const PlacedPiece& piece);

/// A set with recovery pieces: its table, accepted from a recovery piece,
/// so that a resume need not ask for that medium to know the places.
void RecordTable(const Vodarn& files, ResumeState* state, const RecoveryTable& table);

/// Closes the record; removes it when remove (the output is whole), once
/// the folder is flushed (the output's new name on the disk first).
void EndResumeState(const Vodarn& files, ResumeState* state, bool remove);

/// Reads the record of output: its set block into block when it is valid,
/// then its entries in order into pieces (at most max). The number of
/// entries, 0 when none (or no valid record); *size the divided size.
int ReadResumeState(const Vodarn& files, const char* output, uint8_t* block, uint64_t* size,
                    RecordedPiece* pieces, int max);

/// Reads the "KVC2" record of output into out: false when there is none
/// valid; its entries until the first one torn.
bool ReadPlacedRecord(const Vodarn& files, const char* output, PlacedRecord* out);

}  // namespace karv

#endif  // KARV_COMBINE_RESUME_STATE_H_
