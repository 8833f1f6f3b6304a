/*
 * Carries a file's attributes, times and size between the platform and a FileInfo, and tests by a
 * trial create whether a name can be made. A failed attribute or time step is reported and passed
 * over, while a failed open or close ends the work with 1. The host's stamp is read by a call of
 * its own, and has_stamp tells WriteFileInfo whether to apply it.
 */
#include "services/file_info.h"

#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/error_text.h"
#include "platform/platform.h"
#include "services/find_entry.h"
#include "services/vodarn.h"
#include "ui/boxes.h"

namespace karv {

int Vodarn::ReadFileInfo(const char* path, FileInfo* info) const {
  Platform& p = *platform_;
  uint16_t attributes = 0;
  // On failure info keeps the attributes it came with; the time and date below behave the same
  // way.
  if (p.GetAttributes(path, &attributes) == 0) {
    info->attributes = attributes;
  } else {
    ConsolePrint("Failure on reading file attribute.   L0240\n");
    ShowHitAnyKey();
  }
  int handle = p.OpenRead(path);
  if (handle <= 0) {
    ConsolePrint("Failure on opening file.         L0244\n");
    ShowHitAnyKey();
    return 1;
  }
  uint16_t time = 0, date = 0;
  if (p.GetHandleTime(handle, &time, &date) == 0) {
    info->time = time;
    info->date = date;
  } else {
    ConsolePrint("Failure on reading file date&time.   L0249\n");
    ShowHitAnyKey();
  }
  if (p.CloseHandle(handle) != 0) {
    ConsolePrint("Failure on closing file.         L0253\n");
    ShowHitAnyKey();
    return 1;
  }
  FindData found;
  // The size comes from the directory entry, not the handle. A failure here returns 1 with
  // attributes and time possibly already filled in.
  if (FindExactEntry(path, dos_attr::kAnyFile, &found) != 0) {
    ConsolePrint("System error       L0456\n");
    return 1;
  }
  info->size = found.size;
  return 0;
}

int Vodarn::ReadFileStamp(const char* path, FileInfo* info) const {
  FileStamp stamp;
  const int rc = platform_->GetFileStamp(path, &stamp);
  // On failure info stays untouched, so has_stamp is set here only together with a stamp that was
  // read.
  if (rc != 0) return rc;
  info->stamp = stamp;
  info->has_stamp = true;
  return 0;
}

int Vodarn::WriteFileInfo(const char* path, const FileInfo& info) const {
  Platform& p = *platform_;
  // Attributes first: the time is then set through a read-only handle, which
  // a read-only attribute does not stand in the way of.
  if (p.SetAttributes(path, info.attributes) != 0) {
    ConsolePrint("Failure on writing file's attribute. L0210\n");
    ShowHitAnyKey();
  }
  int handle = p.OpenRead(path);
  if (handle <= 0) {
    ConsolePrint("Failure on opening file.         L0214\n");
    ShowHitAnyKey();
    return 1;
  }
  if (p.SetHandleTime(handle, info.time, info.date) != 0) {
    ConsolePrint("Failure on writing file's date&time. L0220\n");
    ShowHitAnyKey();
  }
  if (p.CloseHandle(handle) != 0) {
    ConsolePrint("Failure on closing file.         L0224\n");
    ShowHitAnyKey();
    return 1;
  }
  // The host's mode and exact time, where the set carries them, over what
  // the DOS fields gave.
  if (info.has_stamp) {
    // A failure is printed but leaves the result at 0.
    const int rc = p.SetFileStamp(path, info.stamp);
    if (rc != 0) ConsolePrint("Failure on writing file's mode and time: %s.\n", ErrorText(rc));
  }
  return 0;
}

// 0 means the create succeeded, and the file it made is deleted again at once; any other value is
// the platform's error from the create.
int Vodarn::FileExists(const char* path) const {
  int rc = platform_->CreateNew(path);
  if (rc != 0) return rc;
  DeleteFile(path);
  return 0;
}

void Vodarn::DeleteFile(const char* path) const { platform_->Delete(path); }

}  // namespace karv
