#include "services/target_folder.h"

#include "platform/console.h"
#include "platform/platform.h"

namespace karv {

bool TargetFolderMissing(const char* target_path) {
  // "" is the current folder, which is there.
  if (target_path[0] == '\0' || Plat().IsFolder(target_path)) return false;
  ConsolePrint("Target folder does not exist. '%s'\n", target_path);
  return true;
}

bool IsFolderPath(const char* path) { return Plat().IsFolder(path); }

}  // namespace karv
