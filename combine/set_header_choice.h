#ifndef KARV_COMBINE_SET_HEADER_CHOICE_H_
#define KARV_COMBINE_SET_HEADER_CHOICE_H_

#include <cstdint>

#include "app/job.h"
#include "combine/set_start.h"

namespace karv {

/// Which header block is the set's: piece 1's when the set is one its
/// divide finished, else the one most of its pieces carry. The pieces come
/// from outside: one damaged or foreign header must not decide for the set,
/// and the choice must not hang on the piece a command was started from, so
/// that combine, the set test and the list agree.
///
/// A finished set: piece 1 and the data pieces after it up to one numbered
/// the last, each a piece's header, piece 1's block by SameSetBlock (its
/// time of dividing too) and numbered for its place. A divide writes its
/// last piece after every other, so such a run is the set however many
/// pieces of an older divide lie beside it. Headers only are read.
///
/// Without one, the vote:
/// Every piece the drive holds votes with its whole header block: piece 1
/// under its settled name, the data pieces 2 to 254 and the recovery pieces
/// R01 to R99 (all a set of one group has), then, when the table of one of
/// those recovery pieces gives a longer set, its data pieces from 255 and
/// its recovery pieces from R100 on to where that table ends (one table
/// read per voting block). Two blocks are one vote's when SameSetBlock says
/// so (piece number and data CRC aside), and two data pieces' blocks also
/// when they differ only in that one counts no recovery pieces
/// (CountLikeSet): that vote carries the counting block. Only piece-header
/// blocks vote (IsPieceHeader), piece 1 whatever it holds.
/// Piece 1's own block is the set's unless a block that gives recovery
/// pieces is carried by more pieces: then the most carried such block is
/// (ties to piece 1's, then to the one of the lowest piece, data before
/// recovery, a long set's later pieces last), and the pieces that disagree
/// are lost and rebuilt. A block without recovery pieces never outvotes
/// piece 1: that set has nothing to rebuild piece 1 from and is checked
/// against it. Without a whole block of piece 1 the most carried block with
/// recovery pieces is the set's, else the start piece's own.
///
/// start is the set start's piece: its block is used as read, never read
/// again. Fills block (kPieceHeaderSize bytes); false when it is no whole
/// block (the start piece's, cut short, outvoted by none). Prints nothing.
bool ChooseSetHeader(const Job& job, const StartPiece& start, uint8_t* block);

/// The set's count of recovery pieces as piece 2's header gives it, when
/// the first piece and every recovery piece are gone: 0 when piece 2 does
/// not open whole or gives none.
int RecoveryCountOfSecondPiece(const Job& job);

}  // namespace karv

#endif  // KARV_COMBINE_SET_HEADER_CHOICE_H_
