/*
 * Gives a piece's header block the recovery count of its set's block, so that SameSetBlock can
 * then match the two.
 */
#include "combine/uncounted_piece.h"

#include <cstring>

#include "combine/recovery_set.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"

namespace karv {

bool CountLikeSet(const uint8_t* block, const uint8_t* set_block, uint8_t* counted) {
  const int count = SetRecoveryCount(set_block);
  if (count == 0 || SetRecoveryCount(block) != 0) return false;
  // Working on a copy leaves counted untouched on refusal.
  uint8_t copy[kPieceHeaderSize];
  std::memcpy(copy, block, sizeof copy);
  if (!SetExtensionRecoveryCount(copy, static_cast<uint8_t>(count))) return false;
  std::memcpy(counted, copy, sizeof copy);
  return true;
}

}  // namespace karv
