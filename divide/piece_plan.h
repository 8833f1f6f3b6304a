#ifndef KARV_DIVIDE_PIECE_PLAN_H_
#define KARV_DIVIDE_PIECE_PLAN_H_

#include <cstdint>

#include "app/job.h"

namespace karv {

/// How a divide sizes its pieces, decided once per run from the job: the
/// exact bytes of --size, the kilobytes of a size letter, or the free space
/// of the medium at the start of each piece; capped so that a piece file
/// fits 32 bits (and, with recovery pieces, so that its data is a shard),
/// and, sized by free space with recovery pieces, leaving room on the
/// medium for the recovery table (and taking no piece on the room a piece
/// left). SizeOfPiece is the one rule that sizes a piece from the plan.

enum class PieceSizing : uint8_t { kExactBytes, kFixedKb, kFreeSpace };

struct PiecePlan {
  PieceSizing sizing = PieceSizing::kFreeSpace;
  uint64_t exact_bytes = 0;    ///< kExactBytes: data bytes of every piece but the last, capped
  uint32_t fixed_kb = 0;       ///< kFixedKb: kilobytes of every piece but the last, capped
  uint32_t cap_kb = 0;         ///< a piece's most kilobytes
  uint32_t table_room_kb = 0;  ///< kFreeSpace with recovery pieces: kilobytes left for the table
  /// kFreeSpace: the least free kilobytes (less the one held back) a medium
  /// must have to take a piece; fewer, and another medium is asked for.
  uint32_t least_free_kb = 0;
};

/// The plan of the job's divide.
PiecePlan PlanPieces(const Job& job);

/// One piece as planned: the kilobytes a fixed drive must have free for it
/// (in bytes rounded up) and the data bytes it takes when the source has
/// more than them.
struct PieceSize {
  uint32_t kb = 0;
  uint64_t bytes = 0;
};

/// The free kilobytes a medium needs, past the one held back, to take the
/// next piece when remaining bytes of the file are left: least_free_kb, or
/// less where the rest fits in one piece past the table's room.
uint64_t LeastFreeKb(const PiecePlan& plan, uint64_t remaining);

/// The size of the next piece; free_kb is the medium's free kilobytes,
/// asked only when the plan sizes by free space.
PieceSize SizeOfPiece(const PiecePlan& plan, uint32_t free_kb);

/// Pieces a source of size bytes needs when their size is fixed (more than
/// kMaxPieces for a size of 0 and a source that is not empty); 0 when they
/// are sized by free space (not known ahead).
uint64_t PlannedPieces(const PiecePlan& plan, uint64_t size);

}  // namespace karv

#endif  // KARV_DIVIDE_PIECE_PLAN_H_
