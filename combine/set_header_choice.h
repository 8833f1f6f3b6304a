#ifndef KARV_COMBINE_SET_HEADER_CHOICE_H_
#define KARV_COMBINE_SET_HEADER_CHOICE_H_

#include <cstdint>

#include "app/job.h"

namespace karv {

/// Which header block a combine takes as its set's. The pieces come from
/// outside: one damaged header must not make every other piece look as if
/// it were another set's, nor turn the recovery pieces off.
///
/// block holds the whole header block of the piece the combine opened first
/// (OpenReferencePiece). It is compared, piece number and data CRC aside,
/// with the headers of the other pieces on the drive (piece 1, R01, piece 2
/// and a few after, as they open) until one is the same: then block stays.
/// When instead two other pieces share a header that gives recovery pieces,
/// that header goes into block; the reference piece, which disagrees, is
/// then lost to the combine and rebuilt. Nothing is printed. A set without
/// recovery pieces never has its block changed. The piece named opened
/// (the one block was read from, when given) is not read again: it can be
/// no second opinion.
void ChooseSetHeader(const Job& job, uint8_t* block, const char* opened = nullptr);

/// The set's count of recovery pieces as piece 2's header gives it, when
/// the first piece and every recovery piece are gone: 0 when piece 2 does
/// not open whole or gives none.
int RecoveryCountOfSecondPiece(const Job& job);

}  // namespace karv

#endif  // KARV_COMBINE_SET_HEADER_CHOICE_H_
