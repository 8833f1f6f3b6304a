#include "wq4/entry_list.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/fit_text.h"
#include "platform/text_columns.h"

namespace karv {
namespace {

// Columns of a shortened name before its "~", and the most a name may take.
constexpr int kShortKeep = 11;
constexpr int kShownMax = 12;
// Bytes of a name that the field holds with a "~", a "\" and the NUL.
constexpr size_t kShownBytesMax = kEntryNameBytes - 3;
// The console's line, and the columns of "Path error    == '" and "' ".
constexpr int kLineColumns = 80;
constexpr int kPathErrorColumns = 20;

}  // namespace

void SetShownName(DirEntry* entry, const std::string& full_name) {
  bool dir = !full_name.empty() && full_name.back() == '\\';
  std::string bare = dir ? full_name.substr(0, full_name.size() - 1) : full_name;
  if (TextColumns(bare) > kShownMax || bare.size() > kShownBytesMax) {
    bare = bare.substr(0, HeadWithinColumns(bare, kShortKeep, kShownBytesMax)) + "~";
  }
  if (dir) bare += '\\';
  std::snprintf(entry->name, sizeof entry->name, "%s", bare.c_str());
}

void StoreFoundEntry(EntryList* list, const FindData& found) {
  if (list->count >= kMaxEntries) return;
  // A host name with a "\" would come back as a path to another file; one
  // with a control byte would act on the terminal that shows it.
  if (std::strchr(found.name, '\\') != nullptr || HasControlByte(found.name)) return;
  int e = list->count;
  DirEntry& entry = list->entries[e];
  std::memset(&entry, 0, sizeof entry);
  std::string name = found.name;
  if (found.attributes & dos_attr::kDirectory) name += '\\';
  list->full_names[e] = name;
  SetShownName(&entry, name);
  entry.time = found.time;
  entry.date = found.date;
  entry.size = found.size64;
  list->attributes[e] = found.attributes;
  bool kept = true;
  if (strcasecmp(name.c_str(), "..\\") == 0) list->last_fixed = e;
  if (found.attributes & dos_attr::kVolumeLabel) {
    // Long-name slots carry all four low bits; they are no entries of their own.
    if ((found.attributes & dos_attr::kLongNameSlot) == dos_attr::kLongNameSlot) {
      kept = false;
      list->last_fixed = e - 1;
    } else {
      list->last_fixed = e;
    }
  }
  if (kept) ++list->count;
  list->last = list->count - 1;
}

int ReadEntryList(int x, int y, EntryList* list, char* current_dir, size_t dir_size) {
  for (int i = 0; i < kMaxEntries; ++i) list->order[i] = static_cast<uint16_t>(i);
  list->count = 0;
  if (Plat().GetCurrentDir(0, current_dir, dir_size) != 0) current_dir[0] = '\0';
  std::string pattern = current_dir;
  if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
  ConsolePrint("\x1b[%d;%dH\x1b[37;7mNow reading directrys.... \n\x1b[0m", y + 11, x + 4);

  int failure = 0;
  int n = ProbeDrives(list, &failure);
  if (n < 0) return failure;
  list->count = n;
  pattern += "*.*";

  DirEntry& here = list->entries[n];
  std::memset(&here, 0, sizeof here);
  std::snprintf(here.name, sizeof here.name, ".\\");
  list->full_names[n] = ".\\";
  list->attributes[n] = dos_attr::kDirectory;
  list->count = n + 1;
  list->last_fixed = n;
  list->last = n;

  FindData found;
  if (Plat().FindFirst(pattern.c_str(), dos_attr::kListAll, &found) == 0) {
    if (strcasecmp(found.name, ".") != 0) StoreFoundEntry(list, found);
    while (list->count < kMaxEntries && Plat().FindNext(&found) == 0) {
      StoreFoundEntry(list, found);
    }
  }
  list->last = list->count - 1;
  ConsolePrint("\x1b[%d;%dH\x1b[37;7mDirectrys , file sorting      \n\x1b[0m", y + 11, x + 4);
  return 0;
}

int ChangeToPath(const char* path, int cursor_column) {
  int drive = static_cast<unsigned char>(path[0]) - 0x40;
  if (drive > 26) drive -= 0x20;
  Plat().SelectDrive(drive);
  if (Plat().ChangeDir(path) == 0) return 0;
  const int room = kLineColumns + 1 - cursor_column - kPathErrorColumns;
  ConsolePrint("Path error    == '%s' ", FitTail(path, room, Plat().ConsoleIsUtf8()).c_str());
  return 1;
}

}  // namespace karv
