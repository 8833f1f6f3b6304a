#ifndef KARV_PIECESET_SET_BLOCK_H_
#define KARV_PIECESET_SET_BLOCK_H_

#include <cstdint>
#include <functional>

namespace karv {

/// True when two header blocks are of one set: the same bytes but for the
/// piece number, the data CRC (and its flag), the place record and, for a
/// piece divided from a stream, its own end in the size fields.
bool SameSetBlock(const uint8_t* block, const uint8_t* set_block);

/// Whether the data pieces from piece 1 on are a set its divide finished:
/// block_of(n) gives piece n's whole header block (null when it is not
/// there or not whole), each of the set of piece 1 and numbered for its
/// place, up to one carrying the last piece's number (a divide writes that
/// one after every other). Headers only: a piece damaged since is for the
/// caller to judge. The one rule for the combine's choice of the set's
/// header and for a resume's "nothing to go on with".
bool IsFinishedChain(const std::function<const uint8_t*(int n)>& block_of);

}  // namespace karv

#endif  // KARV_PIECESET_SET_BLOCK_H_
