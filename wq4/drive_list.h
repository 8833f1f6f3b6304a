#ifndef KARV_WQ4_DRIVE_LIST_H_
#define KARV_WQ4_DRIVE_LIST_H_

#include <cstdint>

#include "services/drive_services.h"

namespace karv {

struct EntryList;

/// What a drive row knows about its drive, for the detail line.
/// kind: 0x90 removable, 0xD0 small fixed, 0x80 middle fixed, 0xA0 large
/// fixed, 0xFF not classified (bits 0-2 are the unit digit of the row text).
struct DriveInfo {
  uint8_t kind;
  uint8_t status;     ///< always 0xFF: not probed
  uint8_t removable;  ///< the RemovableCheck code
  uint8_t interface;  ///< 0 none, 1 SASI, 2 SCSI
  uint8_t media;      ///< 0 floppy, 1 hard disk, 3 RAM disk, 6 undetermined
  uint8_t display;    ///< always 4: status undetermined
};

/// Classifies a drive from its removable check and, for a fixed drive, its
/// capacity in kilobytes (ignored otherwise). kind_text receives the row's
/// kind word ("1M FD", "RAM ", "HD SASI", "HD SCSI", "Unknown").
DriveInfo ClassifyDrive(RemovableCheck check, uint32_t capacity_kb, const char** kind_text);

/// Probes drives 1 to HighestDrive() and fills entries 0 to n-1 of list as
/// drive rows (attribute 0x80, row text "%s%d ???"); only fixed drives are
/// measured. Returns n; -1 when a fixed drive's capacity could not be
/// asked, after its line, with the run's exit code in *failure when given.
int ProbeDrives(EntryList* list, int* failure = nullptr);

}  // namespace karv

#endif  // KARV_WQ4_DRIVE_LIST_H_
