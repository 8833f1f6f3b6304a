#ifndef KARV_WQ4_LISTS_TEST_SUPPORT_H_
#define KARV_WQ4_LISTS_TEST_SUPPORT_H_

// Hand-built entry lists for the browser's unit tests.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "wq4/entry_list.h"

namespace karv {

/// A fresh list with the identity order.
inline std::unique_ptr<EntryList> NewTestList() {
  std::unique_ptr<EntryList> list(new EntryList);
  for (int i = 0; i < kMaxEntries; ++i) list->order[i] = static_cast<uint16_t>(i);
  return list;
}

/// Appends an entry whose name is given in its shown form (a directory with
/// its "\"); returns its number.
inline int AddTestEntry(EntryList* list, const std::string& name, uint8_t attributes,
                        uint64_t size = 0, uint16_t date = 0, uint16_t time = 0) {
  int e = list->count++;
  DirEntry& entry = list->entries[e];
  std::memset(&entry, 0, sizeof entry);
  SetShownName(&entry, name);
  entry.size = size;
  entry.date = date;
  entry.time = time;
  list->attributes[e] = attributes;
  list->full_names[e] = name;
  list->last = e;
  return e;
}

/// Names of positions first to last, in list order.
inline std::vector<std::string> NamesInOrder(const EntryList& list, int first, int last) {
  std::vector<std::string> names;
  for (int p = first; p <= last; ++p) names.push_back(list.full_names[list.order[p]]);
  return names;
}

}  // namespace karv

#endif  // KARV_WQ4_LISTS_TEST_SUPPORT_H_
