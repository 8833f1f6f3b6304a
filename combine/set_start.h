#ifndef KARV_COMBINE_SET_START_H_
#define KARV_COMBINE_SET_START_H_

#include <cstddef>

#include "app/job.h"
#include "app/run_settings.h"
#include "combine/set_view.h"
#include "pieceset/piece_header.h"
#include "services/vodarn.h"

namespace karv {

/// Where a piece set starts: combine, the set test and the set list all
/// begin here, so that they read the same pieces. The job's paths hold the
/// source path as given, its folder and base name, and piece 1 named base
/// name + ".001" (the command line's combine naming, or PrepareSetPaths).

/// Settles piece 1 and opens the piece whose header block gives the set's
/// values. Piece 1 is the file given when its header says it is a first
/// piece (AdoptGivenFirstPiece, first_piece.h); else base name + ".001", or, when no such
/// file exists, base name + ".EXE" of a set named for DOS when its header
/// says it is a first piece and, if the file given is a piece, one of the
/// same divide. The values then come from OpenReferencePiece: a recovery
/// piece given by its name, else piece 1, else the first recovery piece of
/// the set that opens; with its header known, piece 1 of a set named for
/// DOS is named BASE.EXE where BASE.001 is absent (NameDosFirstPiece).
/// Fills *start: the piece's handle, left just past its header block so that
/// a combine reads on from there and closed by the caller (0, and false,
/// when none opens), the name
/// it opened and its header block. Reads headers only.
struct StartPiece {
  Handle handle;                    ///< 0 when none opened
  char name[kTextMax + 1];          ///< the name it was opened under
  uint8_t block[kPieceHeaderSize];  ///< its own header block
  uint32_t block_bytes;             ///< bytes of it read
};
bool OpenSetStart(const Job& job, StartPiece* start);

/// Settles the view of the set begun at start: its block (ChooseSetHeader,
/// set_header_choice.h: piece 1's for a set its divide finished, else the
/// one most of the set's pieces carry), the
/// recovery count, whether the pieces' drive (the piece name's) is
/// removable, the table not known yet. False when the block is no whole
/// block. The reference values are the caller's to take
/// (TakeReferenceValues or FillReferenceValues).
bool SettleSetView(const Job& job, const StartPiece& start, SetView* view);

}  // namespace karv

#endif  // KARV_COMBINE_SET_START_H_
