#ifndef KARV_DIVIDE_PIECE_SINK_H_
#define KARV_DIVIDE_PIECE_SINK_H_

#include <cstdint>

#include "divide/recovery_writer.h"
#include "services/outcome.h"
#include "services/output_sink.h"

namespace karv {

/// A data piece as the divide writes it, the copy loop's sink: each block
/// goes to the piece file in order (its room set aside ahead of the write),
/// then what the file took goes to the recovery pieces' parity and into the
/// piece's data CRC and count. A parity whose work file fails breaks the
/// sink (its line printed, its outcome kept); the counts stop before that
/// block.
struct DividePiece {
  OutputFile file;           ///< the piece's handle and its room
  RecoveryWriter* recovery;  ///< the running parity (RecoveryAddData)
  int number;                ///< the piece's number
  uint64_t file_bytes;       ///< bytes of the piece file written, header included
  uint32_t crc;              ///< CRC-32 of the piece's data written
  Outcome failure;           ///< the parity's, once broken
  bool broken;
  const uint8_t* untaken;  ///< after a short write: the first byte the file did not take
  uint32_t untaken_bytes;  ///< and how many of the write's bytes it did not take
};

/// The sink writing piece (which it updates); it ignores the loop's offset.
OutputSink SinkToDividePiece(DividePiece* piece);

}  // namespace karv

#endif  // KARV_DIVIDE_PIECE_SINK_H_
