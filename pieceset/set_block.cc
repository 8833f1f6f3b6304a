#include "pieceset/set_block.h"

#include <cstring>

#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/piece_number.h"
#include "pieceset/stream_size.h"

namespace karv {
namespace {

// A block with what differs between the pieces of one set taken out: the
// piece number, the data CRC and its flag, and the place record (writing the
// extension record again zeroes the filler after it).
void Normalize(const uint8_t* block, uint8_t* out) {
  std::memcpy(out, block, kPieceHeaderSize);
  SetHeaderPieceNumber(out, 0);
  ExtensionRecord record;
  if (ReadExtensionRecord(out, &record)) {
    record.flags = static_cast<uint8_t>(record.flags & ~kExtensionHasDataCrc);
    record.data_crc = 0;
    WriteExtensionRecord(out, record);
  }
}

}  // namespace

bool SameSetBlock(const uint8_t* block, const uint8_t* set_block) {
  uint8_t a[kPieceHeaderSize];
  uint8_t b[kPieceHeaderSize];
  if (!SameSetSize(block, set_block)) return false;
  Normalize(block, a);
  Normalize(set_block, b);
  // A stream piece's size is its own end, which SameSetSize has judged; a
  // block without a record has only the field at 0x086.
  if (!SetHeaderSize64(a, 0)) SetHeaderSize(a, 0);
  if (!SetHeaderSize64(b, 0)) SetHeaderSize(b, 0);
  return std::memcmp(a, b, kPieceHeaderSize) == 0;
}

bool IsFinishedChain(const std::function<const uint8_t*(int n)>& block_of) {
  uint8_t first[kPieceHeaderSize];
  for (int p = 1; p <= static_cast<int>(kLastPieceNumber); ++p) {
    const uint8_t* block = block_of(p);
    if (block == nullptr) return false;
    if (p == 1) {
      std::memcpy(first, block, kPieceHeaderSize);
    } else if (!SameSetBlock(block, first)) {
      return false;
    }
    const uint16_t number = GetHeaderPieceNumber(block);
    if (number == DataPieceNumber(p, true)) return true;
    if (number != DataPieceNumber(p, false)) return false;
  }
  return false;
}

}  // namespace karv
