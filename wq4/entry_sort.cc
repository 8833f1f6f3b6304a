#include "wq4/entry_sort.h"

#include <cstring>
#include <utility>

#include "platform/dos_codes.h"
#include "wq4/wq4.h"

namespace karv {
namespace {

// Whole names are compared, so long host names shown shortened still order
// by what they really are.
const char* NameAt(const EntryList& list, int pos) {
  return list.full_names[list.order[pos]].c_str();
}

// Cuts at the first dot: "a.tar.gz" gives ".tar.gz" and ".hidden" is all extension. A name without
// a dot gives "", which comes first when ascending.
const char* ExtensionOf(const char* name) {
  const char* dot = std::strchr(name, '.');
  return dot ? dot : "";
}

uint32_t DateTimeAt(const EntryList& list, int pos) {
  const DirEntry& e = list.entries[list.order[pos]];
  // The DOS fields run from year down to day and from hour down to seconds, so with the date in
  // the high half a plain integer comparison is chronological.
  return static_cast<uint32_t>(e.date) << 16 | e.time;
}

uint64_t SizeAt(const EntryList& list, int pos) { return list.entries[list.order[pos]].size; }

// True when the entry at position j goes before the one at position m.
bool GoesBefore(const EntryList& list, int j, int m, int setting) {
  // The comparisons are strict, so equal keys return false and the earlier position stays the
  // candidate.
  switch (setting) {
    case 1:
      return std::strcmp(NameAt(list, m), NameAt(list, j)) > 0;
    case 2:
      return DateTimeAt(list, j) < DateTimeAt(list, m);
    case 3:
      return SizeAt(list, j) < SizeAt(list, m);
    case 4:
    case 12: {
      int ext = std::strcmp(ExtensionOf(NameAt(list, m)), ExtensionOf(NameAt(list, j)));
      if (ext != 0) return setting == 4 ? ext > 0 : ext < 0;
      return std::strcmp(NameAt(list, m), NameAt(list, j)) > 0;
    }
    case 9:
      return std::strcmp(NameAt(list, m), NameAt(list, j)) < 0;
    case 10:
      return DateTimeAt(list, j) > DateTimeAt(list, m);
    case 11:
      return SizeAt(list, j) > SizeAt(list, m);
    default:
      return false;
  }
}

void SwapPositions(EntryList* list, int a, int b) { std::swap(list->order[a], list->order[b]); }

bool DirLikeAt(const EntryList& list, int pos) {
  return IsDirLike(list.attributes[list.order[pos]]);
}

}  // namespace

void SortEntryRange(EntryList* list, int first, int last, int setting) {
  if (setting == 0) return;
  for (int i = first; i < last; ++i) {
    int m = i;
    for (int j = i + 1; j <= last; ++j) {
      if (GoesBefore(*list, j, m, setting)) m = j;
    }
    if (m != i) SwapPositions(list, i, m);
  }
}

void ArrangeEntries(int last, EntryList* list, int last_fixed, uint16_t mode) {
  if ((mode & browser_mode::kSortKeys) == 0) return;
  int f = last_fixed;
  int s = f + 1;
  for (int i = f + 1; i <= last; ++i) {
    if (list->attributes[list->order[i]] & dos_attr::kVolumeLabel) {
      if (i != s) SwapPositions(list, i, s);
      ++s;
      ++f;
    }
  }
  int lo = s;
  int hi = last;
  int k = f;
  // Positions below lo are directory-like and those above hi are files; each turn narrows the gap
  // from one or both ends. k is the last position known to be directory-like.
  while (lo < hi) {
    if (DirLikeAt(*list, lo)) {
      k = lo;
      ++lo;
      if (!DirLikeAt(*list, hi)) --hi;
    } else if (DirLikeAt(*list, hi)) {
      SwapPositions(list, lo, hi);
      k = lo;
      ++lo;
      --hi;
    } else {
      --hi;
    }
  }
  // When lo and hi meet, the row there has not been examined yet. It is position k + 1, and it
  // joins the directories if it is one.
  if (k + 1 <= last && DirLikeAt(*list, k + 1)) ++k;
  SortEntryRange(list, f + 1, k,
                 (mode >> browser_mode::kDirSortShift) & browser_mode::kSortSetting);
  SortEntryRange(list, k + 1, last,
                 (mode >> browser_mode::kFileSortShift) & browser_mode::kSortSetting);
}

}  // namespace karv
