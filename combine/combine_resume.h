#ifndef KARV_COMBINE_COMBINE_RESUME_H_
#define KARV_COMBINE_COMBINE_RESUME_H_

#include <cstdint>

#include "app/job.h"
#include "base/path_text.h"
#include "combine/rebuild.h"
#include "combine/resume_state.h"
#include "combine/safe_output.h"
#include "combine/set_start.h"
#include "combine/set_view.h"
#include "pieceset/piece_header.h"
#include "services/outcome.h"
#include "services/vodarn.h"

namespace karv {

/// --resume of a combine: the incomplete file an interrupted combine of the
/// output left (NAME.karv-partial, or, after a kill, one of the output's
/// temporary names), checked piece by piece against the pieces' data CRCs
/// (from their header blocks and their sizes; their data is not read), and
/// taken itself as the new output, cut back after the whole pieces it holds,
/// so that the combine goes on writing from the next piece: the kept bytes
/// are read once, by the check, and never written again.
struct IncompleteOutput {
  Handle handle;                         ///< open in place; 0: nothing to go on from
  char path[kTextMax + 16];              ///< its name
  uint64_t kept_bytes;                   ///< the checked pieces' data: what is taken
  int kept_pieces;                       ///< pieces 1 to this one checked
  bool complete;                         ///< the last checked piece is numbered the set's last
  bool shorter_than_first;               ///< it holds less than piece 1: taken, with nothing kept
  RecordedPiece kept[kLastPieceNumber];  ///< the checked pieces' lengths and CRCs
  uint64_t cut_at;                       ///< where the file is cut back before writing
  int last_kept;                         ///< the highest piece kept, named by the resuming line
  KeptPieces by_offset;                  ///< a set with recovery pieces: the pieces kept
};

/// Finds the incomplete file of output and checks it against the set's
/// pieces: the first ones by the record of a combine from removable media
/// (resume_state.h) when it is this set's, the others by their headers.
/// Nothing to go on from (none there, or piece 1 not there to check it by)
/// leaves out->handle 0, as does one that cannot be opened in place (the
/// leftovers line names it); one shorter than piece 1 is taken with nothing
/// kept. A file whose first whole piece does
/// not check is refused in one line (exit 1) and left as it is. A set with
/// recovery pieces on a fixed drive, written by offsets, is checked piece by
/// piece against its recovery table (each data piece's length and CRC, from
/// a recovery piece's header; no piece's data is read): those whole are
/// kept wherever they are; none kept in a file that reaches past piece 1 is
/// refused as above. On removable media the record of such a set's combine
/// (resume_state.h) says which pieces were written where, and each is kept
/// where the file holds its bytes; without a record of this set it is
/// combined anew.
Outcome FindIncompleteOutput(const Job& job, const SetView& set, const char* output,
                             IncompleteOutput* out);

/// Takes the incomplete file as the output (AdoptOutput): cut back to the
/// checked bytes, written on from there, renamed once whole. The handle
/// passes to out. A failure prints its line and leaves the file.
Outcome TakeIncompleteOutput(const Job& job, IncompleteOutput* in, SafeOutput* out,
                             const char* output_path, bool replacing);

/// A combine of a set with recovery pieces from removable media keeps the
/// record of the pieces written by offsets ("KVC2"), made anew with what a
/// resume kept (the table, then each kept piece, in the output open as
/// output_handle); the rebuild adds each piece as it is whole at its place.
/// Nothing for a fixed drive, a plain set or a stream set, or when the
/// record cannot be made (state->handle 0).
void BeginRecordByOffsets(const Job& job, const SetView& set, const IncompleteOutput& in,
                          const char* output, Handle output_handle, ResumeState* state);

/// Prints where the combine resumes, when it kept a piece.
void SayResuming(const Job& job, const IncompleteOutput& in);

/// A combine resumed from removable media whose piece 1 is not in the
/// drive starts from the lowest piece there (the medium holds the next
/// piece to combine): opened as OpenSetStart opens a piece. False when none
/// is there or the drive is fixed.
bool OpenLowestPiece(const Job& job, StartPiece* start);

/// Lets the incomplete file's handle go.
void CloseIncompleteOutput(const Job& job, IncompleteOutput* in);

}  // namespace karv

#endif  // KARV_COMBINE_COMBINE_RESUME_H_
