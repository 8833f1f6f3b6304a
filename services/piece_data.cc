/*
 * Keeps the running count and CRC of a piece's data and judges them once the copy has ended.
 */
#include "services/piece_data.h"

#include "pieceset/crc32.h"

namespace karv {

void TakePieceData(PieceData* data, const void* buffer, uint32_t n) {
  if ((data->check_crc || data->sum_crc) && n != 0) data->crc = Crc32Update(data->crc, buffer, n);
  data->bytes += n;
}

void CountPieceData(PieceData* data, uint32_t n) { data->bytes += n; }

// With 100 header bytes and an entry_size of 1100, 999 data bytes are short and 1000 are not.
bool PieceDataCutShort(const PieceData& data) {
  return data.header_bytes + data.bytes < data.entry_size;
}

bool PieceDataDamaged(const PieceData& data) { return data.check_crc && data.crc != data.want_crc; }

}  // namespace karv
