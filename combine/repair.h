#ifndef KARV_COMBINE_REPAIR_H_
#define KARV_COMBINE_REPAIR_H_

#include "app/job.h"

namespace karv {

/// The repair of a set in place (--repair): the set test's run and lines
/// first, then every data piece and recovery piece the test found lost or
/// damaged rebuilt from the others and written back under its own name,
/// byte for byte as the divide wrote it, each through a temporary file in
/// its folder renamed over it. Nothing is written until every lost piece is
/// rebuilt (into a nameless work file) and checked against the table.
///
/// Returns the exit code: 0 when the set is intact or repaired; the test's
/// code when too many pieces are lost, a prompt was given up, or the set has
/// no recovery pieces and is not intact (nothing written); 1 on a failure
/// to rebuild (nothing written) or to write back (the pieces written before
/// stay repaired, the rest untouched), and for a set on a removable drive
/// that needs repair (refused in one line).
int RepairPieceSet(const Job& job, const char* first_piece);

}  // namespace karv

#endif  // KARV_COMBINE_REPAIR_H_
