/*
 * Reads a piece's data to its end through a copy that goes nowhere, then lets JudgePieceData rule
 * on the totals. The counting is done in first, a copy of piece, but both share one open file, so
 * its position has to be put back before the data can be sent.
 */
#include "combine/judge_before_sending.h"

#include "services/output_sink.h"
#include "services/piece_copy.h"
#include "services/vodarn.h"

namespace karv {

PieceVerdict JudgeBeforeSending(const SetView& set, int place, const PieceData& piece,
                                bool check_table_crc, uint8_t* buffer, uint32_t block) {
  PieceData first = piece;
  CopyPlan plan = CopyPlan();
  plan.block = block;
  plan.step = block;
  plan.bar = BarCadence::kNone;
  plan.room = UINT64_MAX;
  uint64_t taken = 0;
  CopyPieceData(&first, plan, SinkToNothing(), 0, buffer, &taken);
  const PieceVerdict verdict = JudgePieceData(set, place, first, check_table_crc);
  if (verdict != PieceVerdict::kOk) return verdict;
  // The step is relative to where the read stopped: after 1000 data bytes it is -1000, which lands
  // behind the header block. The other verdicts return above, leaving the file where the read
  // ended.
  if (piece.files->SeekBy(piece.piece, -static_cast<int64_t>(first.bytes)) != 0) {
    return PieceVerdict::kCutShort;
  }
  return PieceVerdict::kOk;
}

}  // namespace karv
