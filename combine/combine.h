#ifndef KARV_COMBINE_COMBINE_H_
#define KARV_COMBINE_COMBINE_H_

#include "app/job.h"

namespace karv {

/// Rebuilds the file from the piece set whose first piece the job's paths
/// name, in the target path, and leaves the output path in their source
/// path. Returns 0 after a complete combine; every failure ends the process
/// (3 for a piece of another set).
int CombinePieces(const Job& job);

}  // namespace karv

#endif  // KARV_COMBINE_COMBINE_H_
