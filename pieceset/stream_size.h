#ifndef KARV_PIECESET_STREAM_SIZE_H_
#define KARV_PIECESET_STREAM_SIZE_H_

#include <cstdint>

namespace karv {

/// The size fields of a set divided from a stream, whose size is known only
/// at its end. Each of its data pieces has the place record with
/// kPlaceFromStream, and its size fields (0x086 and the extension record's
/// size high bits) hold the file's bytes through the end of that piece's
/// data: the last piece (999), and the recovery pieces written after it,
/// hold the whole size. A set divided from a file has the flag clear and
/// the whole size in every piece. Layout: docs/piece-extension-record.md.

/// The block is a data piece of a set divided from a stream.
bool IsStreamPiece(const uint8_t* block);

/// Sets the size fields of block to size: the low 32 bits at 0x086, the
/// rest in its extension record (the records after it stay). False, the
/// block unchanged, when it has no record.
bool SetHeaderSize64(uint8_t* block, uint64_t size);

/// Whether the piece's size fields agree with a set of set_size bytes:
/// equal for a piece of a set divided from a file and for the last piece of
/// a stream set; any other stream piece ends within the set, at or after
/// its data offset.
bool PieceSizeFitsSet(const uint8_t* block, uint64_t set_size);

/// Two blocks' sizes count as one set's: equal, or either of them a stream
/// piece (whose size is its own end, not the set's).
bool SameSetSize(const uint8_t* a, const uint8_t* b);

}  // namespace karv

#endif  // KARV_PIECESET_STREAM_SIZE_H_
