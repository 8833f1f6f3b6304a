#ifndef KARV_COMBINE_COMBINE_TEST_SUPPORT_H_
#define KARV_COMBINE_COMBINE_TEST_SUPPORT_H_

#include "app/job.h"
#include "combine/combine.h"
#include "platform/platform.h"
#include "platform/sim_platform.h"

namespace karv {

/// Runs the combine on job and ends a failed one as the program's entry
/// does, so that a test sees what the process's end adds (the partial
/// file's last line, the removal of a temporary output). The code the
/// process ends with, or -1 when the combine returned 0 (as RunToExit
/// gives for a run that never ended the process); the combine's returned
/// code in *returned when given.
inline int CombineAsEntry(const Job& job, int* returned = nullptr) {
  int code = -1;
  const int ended = RunToExit([&job, &code] {
    code = CombinePieces(job);
    if (code != 0) ExitProgram(code);
  });
  if (returned != nullptr) *returned = code;
  return ended;
}

}  // namespace karv

#endif  // KARV_COMBINE_COMBINE_TEST_SUPPORT_H_
