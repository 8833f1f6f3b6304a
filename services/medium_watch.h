#ifndef KARV_SERVICES_MEDIUM_WATCH_H_
#define KARV_SERVICES_MEDIUM_WATCH_H_

#include "base/path_text.h"

namespace karv {

/// A removable drive's folder that is a mount point when a run starts must
/// be one again after each change-media prompt before anything is read or
/// written there: a Return pressed before the next medium is mounted would
/// otherwise send the rest into the bare folder on the host's own disk.

struct MediumWatch {
  bool watched;               ///< removable and a mount point at the start
  char folder[kTextMax + 1];  ///< the folder as the run names it
};

/// Watches folder ("" is the current folder) when its drive is removable and
/// it is a mount point now; otherwise watches nothing.
void WatchMedium(MediumWatch* watch, const char* folder);
/// After a change-media prompt: true when nothing is watched or the folder
/// is a mount point again; otherwise prints "No medium mounted at '%s'."
/// naming the folder and returns false (the caller asks again).
bool MediumBack(const MediumWatch* watch);

}  // namespace karv

#endif  // KARV_SERVICES_MEDIUM_WATCH_H_
