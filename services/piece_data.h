#ifndef KARV_SERVICES_PIECE_DATA_H_
#define KARV_SERVICES_PIECE_DATA_H_

#include <cstdint>

#include "services/vodarn.h"

namespace karv {

/// The data a copy reads from an open file, as it is read: its count and,
/// when asked, its CRC-32. A piece of a set read by combine, the rebuild or
/// the set test (with its directory size and its record's CRC to judge it
/// by), or the source a divide reads into its pieces.
struct PieceData {
  const Vodarn* files;  ///< the job's files the piece was opened through
  Handle piece;
  uint64_t entry_size;    ///< the piece file's size by its directory entry, header included
  uint32_t header_bytes;  ///< bytes of its header block that were read
  bool check_crc;         ///< the check is on and its whole block has a record with a data CRC
  bool sum_crc;           ///< the CRC is summed even when not checked against the record
  uint32_t want_crc;      ///< the record's data CRC
  uint32_t crc;           ///< CRC-32 of the data read so far
  uint64_t bytes;         ///< data bytes read (or moved) so far
};

/// Adds n bytes of data read into buffer to the CRC (when checked or
/// summed) and the count.
void TakePieceData(PieceData* data, const void* buffer, uint32_t n);
/// Counts n bytes moved without passing the program (a kernel copy of data
/// nobody checks).
void CountPieceData(PieceData* data, uint32_t n);
/// True when the data ended before its directory entry says: a read failed.
bool PieceDataCutShort(const PieceData& data);
/// True when the data's CRC is checked and differs from its record's.
bool PieceDataDamaged(const PieceData& data);

}  // namespace karv

#endif  // KARV_SERVICES_PIECE_DATA_H_
