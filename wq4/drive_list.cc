/*
 * Builds the drive rows that head the browser's list. ProbeDrives asks for each drive's removable
 * check, measures the fixed ones, and lets ClassifyDrive turn both answers into the DriveInfo
 * codes and the kind word of the row text.
 */
#include "wq4/drive_list.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "wq4/entry_list.h"

namespace karv {

DriveInfo ClassifyDrive(RemovableCheck check, uint32_t capacity_kb, const char** kind_text) {
  DriveInfo info;
  info.status = 0xFF;
  info.removable = static_cast<uint8_t>(check);
  info.display = 4;
  if (check == RemovableCheck::Removable) {
    info.kind = 0x90;
    info.interface = 0;
    info.media = 0;
    *kind_text = "1M FD";
  } else if (check == RemovableCheck::Fixed) {
    // The division rounds down, so 20479 KB still counts as 19 and is taken for a RAM disk, 20480
    // KB starts the SASI range and 130048 KB (127 * 1024) the SCSI range.
    uint32_t mb = capacity_kb / 1024;
    if (mb < 20) {
      info.kind = 0xD0;
      info.interface = 0;
      info.media = 3;
      *kind_text = "RAM ";
    } else if (mb < 127) {
      info.kind = 0x80;
      info.interface = 1;
      info.media = 1;
      *kind_text = "HD SASI";
    } else {
      info.kind = 0xA0;
      info.interface = 2;
      info.media = 1;
      *kind_text = "HD SCSI";
    }
  } else {
    info.kind = 0xFF;
    info.interface = 0;
    info.media = 6;
    *kind_text = "Unknown";
  }
  return info;
}

int ProbeDrives(EntryList* list, int* failure) {
  int n = HighestDrive();
  // Keeps one entry free, since ReadEntryList writes the this-directory row at index n.
  if (n > kMaxEntries - 1) n = kMaxEntries - 1;
  for (int d = 1; d <= n; ++d) {
    int e = d - 1;
    DirEntry& entry = list->entries[e];
    std::memset(&entry, 0, sizeof entry);
    RemovableCheck check = DriveRemovable(d);
    uint32_t kb = 0;
    if (check == RemovableCheck::Fixed) {
      const Outcome capacity = DriveCapacityKb(d, &kb);
      if (!capacity.ok()) {
        if (failure != nullptr) *failure = capacity.code;
        // Leaves count and last as they were, although earlier entries are already overwritten.
        return -1;
      }
    }
    const char* kind_text = "";
    entry.drive = ClassifyDrive(check, kb, &kind_text);
    std::snprintf(entry.name, sizeof entry.name, "%s%d ???", kind_text, entry.drive.kind & 7);
    list->full_names[e] = entry.name;
    list->attributes[e] = kDriveRow;
  }
  list->count = n;
  list->last = n - 1;
  return n;
}

}  // namespace karv
