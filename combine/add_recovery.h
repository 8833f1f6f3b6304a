#ifndef KARV_COMBINE_ADD_RECOVERY_H_
#define KARV_COMBINE_ADD_RECOVERY_H_

#include "app/job.h"

namespace karv {

/// Recovery pieces added to a set divided without them (--add-recovery=N):
/// the set test's run and lines first; then, for a whole set on a fixed
/// drive, the N recovery pieces' parity made in one pass over the data
/// pieces into a nameless work file, BASE.R01 to BASE.RNN written, and every
/// data piece written again with its record counting N (its data copied as
/// it is), each piece through a temporary file renamed over it. Afterwards
/// the set is byte for byte the one a divide with --recovery=N writes with
/// the same pieces and time of dividing. The room for the work file, the
/// recovery pieces and one data piece's copy is asked before anything is
/// written. Stopped part way, the set still combines (a data piece not yet
/// counting the recovery pieces is the set's), the early end says to run
/// the same addition again, and that run writes only the pieces left.
///
/// Returns the exit code: 0 when added; the test's code when the set is not
/// whole (nothing written); 1 for a set that has recovery pieces, one on a
/// removable drive, one whose header has no extension record, one with too
/// many pieces or too long a piece for the code (each refused in one line,
/// nothing written), or a failure (the pieces written before it stay).
/// recovery_count is 1 to 99 (else refused before anything is read).
int AddRecoveryPieces(const Job& job, int recovery_count, const char* first_piece);

}  // namespace karv

#endif  // KARV_COMBINE_ADD_RECOVERY_H_
