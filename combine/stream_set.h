#ifndef KARV_COMBINE_STREAM_SET_H_
#define KARV_COMBINE_STREAM_SET_H_

#include <cstdint>

#include "app/job.h"
#include "combine/set_view.h"

namespace karv {

/// A set divided from a stream holds its whole size only in its last piece
/// and its recovery pieces (pieceset/stream_size.h); its other pieces each
/// hold their own end. These give a reading of the set the size it is
/// checked against.

/// Finds the whole size of the stream set of set_block among the pieces in
/// the drive: a recovery piece of the set, else the data piece numbered 999.
/// False when none is there (on a medium still to come).
bool FindStreamSetSize(const Job& job, const uint8_t* set_block, uint64_t* size);

/// For the view of a stream set whose block is not its last piece's: the
/// whole size into the view's block when it can be found, else the size
/// stays open (size_open) and grows with each piece read (TakePieceEnd).
void SettleStreamSize(const Job& job, SetView* view);

/// With the size open, a stream piece's header read in turn: its end is
/// the set's size so far, and the last piece's the whole of it.
void TakePieceEnd(SetView* view, const uint8_t* block);

/// With the size open and the recovery table learnt: the table's lengths
/// added up are the whole size.
void TakeTableSize(SetView* view);

}  // namespace karv

#endif  // KARV_COMBINE_STREAM_SET_H_
