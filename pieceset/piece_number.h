#ifndef KARV_PIECESET_PIECE_NUMBER_H_
#define KARV_PIECESET_PIECE_NUMBER_H_

#include <cstdint>

namespace karv {

/// The number field of the data piece at place (1 for the first): the last
/// piece of its set carries kLastPieceNumber, every other its place. What
/// the divide writes, and what a reader, a resume or a repair expects there.
uint16_t DataPieceNumber(int place, bool last);

/// Whether a piece at place that is not the last (more follow it) would
/// need a number the set does not have: the last's is the highest.
bool DataPiecesRunOut(int place, bool last);

}  // namespace karv

#endif  // KARV_PIECESET_PIECE_NUMBER_H_
