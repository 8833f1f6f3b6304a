#ifndef KARV_DIVIDE_DIVIDE_TEST_SUPPORT_H_
#define KARV_DIVIDE_DIVIDE_TEST_SUPPORT_H_

// Test support only: a divide run as the program's entry runs it.

#include "app/job.h"
#include "divide/divide.h"
#include "platform/platform.h"
#include "platform/sim_platform.h"

namespace karv {

/// Divides the job; a returned failure then ends the run with its code, as
/// the entry does, so the run's end (the line naming a piece left
/// incomplete) is what a user sees. Returns that exit code, or -1 after a
/// complete divide. The divide itself never ends the process: only a key
/// asked for when no input is left does (console), and gives its code too.
inline int DivideToExit(const Job& job) {
  int returned = 0;
  bool came_back = false;
  const int ended = RunToExit([&] {
    returned = DividePieces(job);
    came_back = true;
  });
  if (!came_back) return ended;
  return returned == 0 ? -1 : RunToExit([returned] { ExitProgram(returned); });
}

}  // namespace karv

#endif  // KARV_DIVIDE_DIVIDE_TEST_SUPPORT_H_
