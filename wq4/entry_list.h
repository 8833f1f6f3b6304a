#ifndef KARV_WQ4_ENTRY_LIST_H_
#define KARV_WQ4_ENTRY_LIST_H_

#include <cstdint>
#include <string>

#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "wq4/drive_list.h"

namespace karv {

/// Room of one pass's list: drive rows, the this-directory row and the
/// directory's entries together; a fuller directory lists its first entries.
constexpr int kMaxEntries = 1050;
/// Size of the shown name field, NUL included: 12 columns of UTF-8 and a "\".
constexpr int kEntryNameBytes = 64;
/// Room for a full path (current directory, work path, result).
constexpr int kPathBytes = 4096;

/// One row of the browser's list. name is the shown form: a file's name, a
/// directory's name with a trailing "\", ".\" for the this-directory row,
/// "..\" for the upper-directory row, a drive row's text. A host name too
/// long for the field is shown shortened; its whole form is kept in
/// EntryList::full_names. Time and date use the DOS packing; a drive row
/// carries its DriveInfo instead.
struct DirEntry {
  char name[kEntryNameBytes];
  uint16_t time;
  uint16_t date;
  uint64_t size;  ///< the whole size, also of a file of 4 GiB or more
  DriveInfo drive;
};

/// A drive row's attribute byte: a bit DOS does not give a directory entry.
constexpr uint8_t kDriveRow = 0x80;

/// The list of one browser pass. Sorting permutes order only: position p
/// shows entry order[p]. attributes holds the DOS bits of each entry, with
/// kDriveRow marking a drive row. full_names[e] is entry e's whole name in the
/// shown form (directories with "\"); it equals name unless shortened.
struct EntryList {
  DirEntry entries[kMaxEntries];
  uint8_t attributes[kMaxEntries];
  uint16_t order[kMaxEntries];
  std::string full_names[kMaxEntries];
  int count = 0;        ///< entries stored
  int last = -1;        ///< index of the last entry: count - 1
  int last_fixed = -1;  ///< last position of the head that sorting leaves alone
};

/// Directory-like: a drive row, a directory or a volume label.
constexpr uint8_t kDirLike = kDriveRow | dos_attr::kDirectory | dos_attr::kVolumeLabel;
inline bool IsDirLike(uint8_t attributes) { return (attributes & kDirLike) != 0; }

/// Puts a whole name into an entry's shown field: names of up to 12
/// columns (13 with a directory's "\") as they are, longer ones as their
/// first 11 columns or less and "~" (and the "\"), never cutting a UTF-8
/// character. A wide character takes two columns (see TextColumns).
void SetShownName(DirEntry* entry, const std::string& full_name);

/// Stores one entry found by the directory search at the next free number,
/// adding "\" to a directory's name and growing the fixed head at the
/// upper-directory row and at a volume label. No-op when the list is full.
void StoreFoundEntry(EntryList* list, const FindData& found);

/// Builds the pass's list from the current drive and directory, writing the
/// two progress texts on the detail line of the panel at (x, y): drive rows,
/// the this-directory row ".\", then the entries the search lists ("." left
/// out), up to kMaxEntries. current_dir receives the current directory.
/// 0, or the run's exit code when the drives could not be probed.
int ReadEntryList(int x, int y, EntryList* list, char* current_dir, size_t dir_size);

/// Makes path ("X:..." full path) current: selects its drive, then changes
/// to it. 0 on success; on failure writes "Path error    == '%s' " at the
/// cursor, which stands at screen column cursor_column (1-based), and
/// returns 1 (the drive selection stays). A path too long for the rest of
/// the 80-column line shows as "..." and its tail, so the line never wraps
/// into the panel below.
int ChangeToPath(const char* path, int cursor_column = 1);

}  // namespace karv

#endif  // KARV_WQ4_ENTRY_LIST_H_
