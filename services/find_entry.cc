/*
 * Finds one exactly named directory entry using the platform's pattern search.
 */
#include "services/find_entry.h"

#include <cstring>

#include "base/path_text.h"
#include "platform/dos_codes.h"

namespace karv {

int FindExactEntry(const char* path, uint8_t mask, FindData* out) {
  Platform& p = Plat();
  int rc = p.FindFirst(path, mask, out);
  const char* name = FileNameOf(path);
  // A name without wildcards takes the first result as it is, with no name comparison.
  if (std::strpbrk(name, "*?") == nullptr) return rc;
  while (rc == 0 && std::strcmp(out->name, name) != 0) rc = p.FindNext(out);
  return rc;
}

bool EntryExists(const char* path) {
  FindData entry;
  return FindExactEntry(path, dos_attr::kAnyFile, &entry) == 0;
}

}  // namespace karv
