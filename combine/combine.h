#ifndef KARV_COMBINE_COMBINE_H_
#define KARV_COMBINE_COMBINE_H_

#include "app/job.h"

namespace karv {

/// Rebuilds the file from the piece set whose first piece the job's paths
/// name, in the target path (under the extras' file name when given), and
/// leaves the output path in their output path; with the extras'
/// to_standard_output the file's bytes go to standard output instead, each
/// piece judged before any of its data goes out, and the output path is "-".
/// Returns 0 after a complete combine, else the exit code (3 for a piece of
/// another set) once its files are closed, the output removed or kept and
/// named as an exit then finds it: the caller ends the process.
int CombinePieces(const Job& job);

}  // namespace karv

#endif  // KARV_COMBINE_COMBINE_H_
