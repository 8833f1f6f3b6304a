/*
 * Picks the name a set carries: the given one, where an empty buffer means none, else the source
 * path's last part.
 */
#include "app/divided_name.h"

#include <cstdio>
#include <cstring>

#include "base/path_text.h"

namespace karv {

const char* GivenFileName(const RunExtras& extras) {
  return extras.file_name[0] != '\0' ? extras.file_name : nullptr;
}

void SetGivenFileName(RunExtras* extras, const char* name) {
  // Copied, and cut to the buffer if longer; LongOptions parsing checks the length beforehand.
  std::snprintf(extras->file_name, sizeof extras->file_name, "%s", name != nullptr ? name : "");
}

const char* DividedFileName(const JobPaths& paths, const RunExtras& extras) {
  const char* given = GivenFileName(extras);
  return given != nullptr ? given : FileNameOf(paths.source_path);
}

bool IsStandardInputPath(const char* path) { return std::strcmp(path, "-") == 0; }

}  // namespace karv
