#ifndef KARV_WQ4_ENTRY_SORT_H_
#define KARV_WQ4_ENTRY_SORT_H_

#include <cstdint>

#include "wq4/entry_list.h"

namespace karv {

/// Orders positions last_fixed+1 to last of list->order: volume labels join
/// the head, then directory-like entries (attribute mask 0x98) go before the
/// files (a partition that does not keep order), then the directory group
/// is sorted by mode bits 12-15 and the file group by mode bits 8-11.
/// Does nothing when mode has none of the bits browser_mode::kSortKeys.
void ArrangeEntries(int last, EntryList* list, int last_fixed, uint16_t mode);

/// Selection sort with exchange (not stable) of positions first to last of
/// list->order by a 4-bit setting: 1 name, 2 date-time, 3 size, 4 extension
/// then name; bit 3 descending (the name tie-break of 12 stays ascending);
/// other keys leave the range alone. Names compare as unsigned bytes.
void SortEntryRange(EntryList* list, int first, int last, int setting);

}  // namespace karv

#endif  // KARV_WQ4_ENTRY_SORT_H_
