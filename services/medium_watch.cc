/*
 * Records whether a folder starts out on a mounted removable medium, then compares later states
 * with that; WatchMedium must fill the struct before MediumBack reads it.
 */
#include "services/medium_watch.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/platform.h"
#include "services/drive_services.h"

namespace karv {

void WatchMedium(MediumWatch* watch, const char* folder) {
  std::snprintf(watch->folder, sizeof watch->folder, "%s", folder[0] != '\0' ? folder : ".");
  watch->watched = OnRemovableDrive(watch->folder) && Plat().MountPointState(watch->folder) == 1;
}

bool MediumBack(const MediumWatch* watch) {
  // A null watch passes like an unwatched one, without a mount query.
  if (watch == nullptr || !watch->watched || Plat().MountPointState(watch->folder) == 1) {
    return true;
  }
  ConsolePrint("No medium mounted at '%s'.\n", watch->folder);
  return false;
}

}  // namespace karv
