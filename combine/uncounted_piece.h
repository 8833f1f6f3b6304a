#ifndef KARV_COMBINE_UNCOUNTED_PIECE_H_
#define KARV_COMBINE_UNCOUNTED_PIECE_H_

#include <cstdint>

namespace karv {

/// A data piece that an addition of recovery pieces (--add-recovery) has
/// not yet written again: its header block is the set's but for the
/// recovery count, 0 where the set's counts them. The addition writes the
/// pieces one by one, so a run stopped part way leaves such pieces beside
/// counted ones; they are whole pieces of the set and are taken as its.

/// Fills counted (kPieceHeaderSize bytes) with block counting the recovery
/// pieces set_block counts, when block counts none and set_block some (both
/// with a record to count them in). False otherwise, counted untouched.
bool CountLikeSet(const uint8_t* block, const uint8_t* set_block, uint8_t* counted);

}  // namespace karv

#endif  // KARV_COMBINE_UNCOUNTED_PIECE_H_
