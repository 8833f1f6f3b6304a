#ifndef KARV_COMBINE_LEFT_TEMPORARIES_H_
#define KARV_COMBINE_LEFT_TEMPORARIES_H_

#include "app/job.h"
#include "combine/set_report.h"

namespace karv {

/// The temporary files a repair or an addition of recovery pieces killed
/// before its rename left beside the set's pieces (WritePieceBack writes
/// each piece under a name that follows from the piece's name and the try,
/// so a later run knows where to look). They are named, never removed: one
/// may be another run's, still being written, and each holds up to a whole
/// piece that the user may want to look at first.

/// Prints "Left by an earlier repair or addition of recovery pieces:" and
/// " '<temporary>'" for each such file of the pieces the test read (data
/// and recovery) and of the recovery pieces R01 to R<recovery_count> of
/// paths' set, on one line; nothing when there is none.
void SayLeftTemporaries(const SetReport& report, const JobPaths& paths, int recovery_count);

}  // namespace karv

#endif  // KARV_COMBINE_LEFT_TEMPORARIES_H_
