#ifndef KARV_COMBINE_JUDGE_BEFORE_SENDING_H_
#define KARV_COMBINE_JUDGE_BEFORE_SENDING_H_

#include <cstdint>

#include "combine/piece_judge.h"
#include "combine/set_view.h"
#include "services/piece_data.h"

namespace karv {

/// Standard output cannot take back what it was given: the data of a piece,
/// begun in piece, is read once to its end (into buffer, block bytes at a
/// time, sent nowhere) and judged at place (JudgePieceData) before any of it
/// goes out. On kOk the piece is put back where its data starts, for the
/// read that sends it (then from the page cache); a seek back that fails is
/// kCutShort. piece itself is left as it was given.
PieceVerdict JudgeBeforeSending(const SetView& set, int place, const PieceData& piece,
                                bool check_table_crc, uint8_t* buffer, uint32_t block);

}  // namespace karv

#endif  // KARV_COMBINE_JUDGE_BEFORE_SENDING_H_
