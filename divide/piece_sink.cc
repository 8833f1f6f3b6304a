/*
 * Passes each block to the piece file, then feeds only the bytes the file took to the parity, the
 * CRC and the count.
 */
#include "divide/piece_sink.h"

#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"

namespace karv {
namespace {

uint32_t WriteToPiece(void* self, const void* data, uint32_t n, uint64_t) {
  DividePiece* piece = static_cast<DividePiece*>(self);
  // The room is set aside by the piece file's own position, header included.
  const OutputSink file = SinkToFile(&piece->file);
  const uint32_t put = file.write(file.self, data, n, piece->file_bytes);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Set before the parity runs, so the untaken tail is known even when the parity fails.
  piece->untaken = bytes + put;
  piece->untaken_bytes = n - put;
  // Uses file_bytes before it grows: the first block after the header lands at data offset 0.
  const Outcome parity = RecoveryAddData(piece->recovery, piece->number,
                                         piece->file_bytes - kPieceHeaderSize, bytes, put);
  if (!parity.ok()) {
    piece->failure = parity;
    piece->broken = true;
    return put;
  }
  piece->crc = Crc32Update(piece->crc, bytes, put);
  piece->file_bytes += put;
  return put;
}

}  // namespace

OutputSink SinkToDividePiece(DividePiece* piece) {
  return {piece, WriteToPiece, nullptr, &piece->broken};
}

}  // namespace karv
