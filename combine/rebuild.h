#ifndef KARV_COMBINE_REBUILD_H_
#define KARV_COMBINE_REBUILD_H_

#include <cstdint>

#include "app/job.h"
#include "combine/output_verify.h"
#include "combine/resume_state.h"
#include "combine/set_view.h"
#include "pieceset/recovery_groups.h"
#include "pieceset/recovery_record.h"
#include "services/medium_watch.h"
#include "services/outcome.h"
#include "services/vodarn.h"

namespace karv {

/// The combine of a set with recovery pieces (its record says how many):
/// every data piece that comes whole is written into the output at its
/// offset; a piece that is missing (on a fixed drive, or skipped with Space
/// at its media prompt), whose header is not the set's, or, with the
/// file-information check on, whose data CRC or length differs, is lost,
/// and the lost pieces are rebuilt stripe by stripe from the others (read
/// back from the output) and the recovery pieces, then written in place.
/// Memory stays bounded whatever the piece size. set is the set start's
/// view (its block, size, recovery count and drive); the table is learnt
/// from the recovery pieces here. output is open for reading and writing,
/// the set's size long when done.

/// kept, when given: the data pieces a resumed combine found whole in the
/// output already, each checked against the table it names; where the
/// rebuild's table gives the same length and CRC they are not read again,
/// and the decode reads them back from the output as any piece written.
/// From removable media (the record of the pieces, resume_state.h) the
/// table may not be known: then table holds the kept pieces' lengths and
/// CRCs alone, from piece 1 on, and each is taken where the data before it
/// ends at its place.
struct KeptPieces {
  bool whole[kRecoverySetPiecesMax];  // by data piece, for a set of several groups too
  RecoveryTable table;
  bool have_table;                            // table is the set's whole table
  bool numbered_last[kRecoverySetPiecesMax];  // without the table: the piece numbered 999
};

/// Returns Done() when the output is the file, else the exit code (1
/// missing pieces or a failure, 3 damaged pieces or another set's) and
/// whether the output is to go. pieces and output_medium (either may be null) are checked after
/// each media prompt, as for a set without recovery pieces. check, when given
/// and on, receives the output's regions when done (a piece read: its data's
/// length and CRC-32 as written; a rebuilt one: the table's). A stream set's
/// size learnt on the way goes into set. record, when given and open: the
/// record of the pieces of a combine from removable media, which gets each
/// data piece once it is whole at its place (a resume's kept ones are in it
/// before; rebuilt ones once the decode is done) and the table once a
/// recovery piece gives it.
Outcome CombineWithRecovery(const Job& job, SetView& set, Handle output, const MediumWatch* pieces,
                            const MediumWatch* output_medium, OutputCheck* check = nullptr,
                            const KeptPieces* kept = nullptr, ResumeState* record = nullptr);

/// The same into work, a nameless work file in the temporary folder that is
/// to hold the whole file before it is sent: a failed write into it is
/// named as that folder's work file, never as the combined file.
Outcome RebuildIntoWorkFile(const Job& job, SetView& set, Handle work, const MediumWatch* pieces);

}  // namespace karv

#endif  // KARV_COMBINE_REBUILD_H_
