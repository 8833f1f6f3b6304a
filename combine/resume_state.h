#ifndef KARV_COMBINE_RESUME_STATE_H_
#define KARV_COMBINE_RESUME_STATE_H_

#include <cstddef>
#include <cstdint>

#include "base/path_text.h"
#include "pieceset/piece_header.h"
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

struct ResumeState {
  Handle handle;             ///< open for writing; 0 when none is kept
  char path[kTextMax + 24];  ///< its name
  int pieces;                ///< entries written
};

/// A piece as the record keeps it.
struct RecordedPiece {
  uint64_t length;
  uint32_t crc;
};

/// The record's name for output.
void ResumeStatePath(const char* output, char* out, size_t size);

/// Creates the record for output anew (an older one replaced) with the
/// set's block and size. False (state->handle 0) when it cannot be made: the
/// combine goes on without it.
bool BeginResumeState(const Vodarn& files, ResumeState* state, const char* output,
                      const uint8_t* set_block, uint64_t size);

/// Piece `place` (the next after the last entry) is in the output: flushes
/// the output, appends the entry and flushes the record. A failure lets the
/// record go (the combine goes on without it).
void RecordPiece(const Vodarn& files, ResumeState* state, Handle output, int place, uint64_t length,
                 uint32_t crc);

/// Closes the record; removes it when remove (the output is whole), once
/// the folder is flushed (the output's new name on the disk first).
void EndResumeState(const Vodarn& files, ResumeState* state, bool remove);

/// Reads the record of output: its set block into block when it is valid,
/// then its entries in order into pieces (at most max). The number of
/// entries, 0 when none (or no valid record); *size the divided size.
int ReadResumeState(const Vodarn& files, const char* output, uint8_t* block, uint64_t* size,
                    RecordedPiece* pieces, int max);

}  // namespace karv

#endif  // KARV_COMBINE_RESUME_STATE_H_
