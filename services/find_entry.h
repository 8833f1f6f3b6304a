#ifndef KARV_SERVICES_FIND_ENTRY_H_
#define KARV_SERVICES_FIND_ENTRY_H_

#include <cstdint>

#include "platform/platform.h"

namespace karv {

/// The directory entry of one named file: a find first/next that skips
/// every entry whose name is not exactly the path's own, since host names
/// may hold "*" and "?", which the search reads as wildcards. 0, or the
/// search's error code when there is no such entry.
int FindExactEntry(const char* path, uint8_t mask, FindData* out);

/// True when a file of the name is there, hidden, system or read-only too
/// (a folder is not looked for).
bool EntryExists(const char* path);

}  // namespace karv

#endif  // KARV_SERVICES_FIND_ENTRY_H_
