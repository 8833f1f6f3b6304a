/*
 * Maps a data piece's place to its number, keeping 999 for the last: without that flag, place 998
 * is the highest that fits.
 */
#include "pieceset/piece_number.h"

#include "pieceset/piece_header.h"

namespace karv {

uint16_t DataPieceNumber(int place, bool last) {
  return last ? kLastPieceNumber : static_cast<uint16_t>(place);
}

bool DataPiecesRunOut(int place, bool last) {
  return !last && place >= static_cast<int>(kLastPieceNumber);
}

}  // namespace karv
