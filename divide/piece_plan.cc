#include "divide/piece_plan.h"

#include "divide/divide_guards.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "services/drive_services.h"

namespace karv {
namespace {

// The most bytes a set's table can take, in whole kilobytes: the pieces
// are not counted ahead, so the room is that of the longest set, 999 data
// pieces in groups (version 2).
constexpr uint32_t kTableRoomKb = (kRecoveryTableBufferBytes + 1023) / 1024;
static_assert(kTableRoomKb == 12, "the largest table of a set of groups takes 12 KB");
constexpr uint32_t kShardMaxKb = static_cast<uint32_t>(kRecoveryShardMax >> 10);
static_assert((kRecoveryShardMax & 1023) == 0, "the shard cap is whole kilobytes");

}  // namespace

PiecePlan PlanPieces(const Job& job) {
  PiecePlan plan;
  const bool shards = job.extras.recovery != 0;
  // A piece's data is a shard of the recovery code, which has a cap of its own.
  plan.cap_kb = shards ? kShardMaxKb : kMaxPieceKb;
  const uint64_t cap_bytes = static_cast<uint64_t>(plan.cap_kb) << 10;
  // A size in bytes overrides the letters and the free space.
  if (job.extras.piece_bytes != 0) {
    plan.sizing = PieceSizing::kExactBytes;
    plan.exact_bytes = job.extras.piece_bytes > cap_bytes ? cap_bytes : job.extras.piece_bytes;
  } else if (job.settings.fixed_piece_size) {
    plan.sizing = PieceSizing::kFixedKb;
    plan.fixed_kb = job.settings.divide_size > plan.cap_kb ? plan.cap_kb : job.settings.divide_size;
  } else {
    plan.sizing = PieceSizing::kFreeSpace;
    // So that a recovery piece, as long as the longest data piece plus its
    // header and table, fits a fresh medium of the same size.
    plan.table_room_kb = shards ? kTableRoomKb : 0;
    // The table's room a piece leaves on its medium takes no piece of its
    // own: a medium needs 2 KB of data room past it, so that a set is not
    // many more pieces than media.
    plan.least_free_kb = static_cast<uint32_t>(shards ? kTableRoomKb + 2 : kMinFreeKb);
  }
  return plan;
}

uint64_t LeastFreeKb(const PiecePlan& plan, uint64_t remaining) {
  // The rest of the file in one piece needs its own kilobytes past the
  // table's room, no more: the last piece takes no fresh medium for less.
  const uint64_t rest_kb = plan.table_room_kb + ((remaining + 1023) >> 10);
  return rest_kb < plan.least_free_kb ? rest_kb : plan.least_free_kb;
}

PieceSize SizeOfPiece(const PiecePlan& plan, uint32_t free_kb) {
  PieceSize piece;
  switch (plan.sizing) {
    case PieceSizing::kExactBytes:
      piece.bytes = plan.exact_bytes;
      piece.kb = static_cast<uint32_t>((plan.exact_bytes + 1023) >> 10);
      return piece;
    case PieceSizing::kFixedKb:
      piece.kb = plan.fixed_kb;
      break;
    case PieceSizing::kFreeSpace: {
      uint32_t kb = free_kb > kMaxPieceKb ? kMaxPieceKb : free_kb;
      if (plan.table_room_kb != 0) kb = kb > plan.table_room_kb ? kb - plan.table_room_kb : 1;
      piece.kb = kb > plan.cap_kb ? plan.cap_kb : kb;
      break;
    }
  }
  piece.bytes = static_cast<uint64_t>(piece.kb) << 10;
  return piece;
}

uint64_t PlannedPieces(const PiecePlan& plan, uint64_t size) {
  if (plan.sizing == PieceSizing::kFreeSpace) return 0;
  return PiecesOfBytes(size, SizeOfPiece(plan, 0).bytes);
}

}  // namespace karv
