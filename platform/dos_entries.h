#ifndef KARV_PLATFORM_DOS_ENTRIES_H_
#define KARV_PLATFORM_DOS_ENTRIES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/drive_table.h"
#include "platform/platform.h"

namespace karv {

/// Host folder entries as DOS sees them, for program paths resolved over a
/// drive table. Attributes: a folder is a directory, every other entry an
/// archive file, read-only when its owner may not write it, hidden when its
/// name starts with "." (never "." and ".." themselves); only folders and
/// regular files are listed. Results are 0 or a DOS error number.

int DosGetAttributes(const DriveTable& table, const char* path, uint16_t* attributes);
/// Only the read-only bit changes anything: it takes every write permission
/// away, or gives the owner's back.
int DosSetAttributes(const DriveTable& table, const char* path, uint16_t attributes);
/// Creates a new empty file (the file-exists error if the name is taken).
int DosCreateNew(const DriveTable& table, const char* path);
int DosDelete(const DriveTable& table, const char* path);
int DosMakeDir(const DriveTable& table, const char* path);
/// True when two paths name the same existing file.
bool SameHostFile(const DriveTable& table, const char* a, const char* b);

/// One find-first/next search: its entries are taken whole at the start.
struct DosSearch {
  std::vector<FindData> found;
  size_t next = 0;
};
/// Starts a search (see Platform::FindFirst): names in byte order, "." and
/// ".." first in a folder that is no drive's root, when the mask asks for
/// folders; normal files always match, hidden files and folders only when
/// the mask has their bit. Fills *out with the first entry.
int DosFindFirst(const DriveTable& table, DosSearch* search, const char* pattern, uint8_t mask,
                 FindData* out);
/// The next entry, or the no-more-files error.
int DosFindNext(DosSearch* search, FindData* out);

}  // namespace karv

#endif  // KARV_PLATFORM_DOS_ENTRIES_H_
