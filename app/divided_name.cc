#include "app/divided_name.h"

#include <cstring>

#include "base/path_text.h"

namespace karv {

const char* DividedFileName(const JobPaths& paths, const RunExtras& extras) {
  return extras.name != nullptr ? extras.name : FileNameOf(paths.source_path);
}

bool IsStandardInputPath(const char* path) { return std::strcmp(path, "-") == 0; }

}  // namespace karv
