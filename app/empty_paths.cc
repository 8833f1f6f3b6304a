/*
 * Refuses an empty source or target path, checking argc before touching argv and naming the source
 * when both are empty.
 */
#include "app/empty_paths.h"

#include "platform/console.h"

namespace karv {

int RefuseEmptyPaths(int argc, const char* const* argv) {
  if (argc != 3 && argc != 4) return 0;
  const char* what = argv[1][0] == '\0' ? "source" : argv[2][0] == '\0' ? "target" : nullptr;
  if (what == nullptr) return 0;
  ConsolePrint("karv: the %s path is empty (see karv --help)\n", what);
  return 1;
}

}  // namespace karv
