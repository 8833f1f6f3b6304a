#include "combine/safe_output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "combine/output_name.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "services/durable_close.h"
#include "services/find_entry.h"
#include "services/target_folder.h"

namespace karv {
namespace {

constexpr int kNameTries = 64;

// A fresh temporary name beside path; tries differ by a counter, and the
// exclusive create makes the one taken unique.
void TemporaryName(char* out, size_t size, const char* path, uint32_t seed) {
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  char tag[7];
  uint32_t x = seed * 2654435761u + 0x9E3779B9u;
  for (int i = 0; i < 6; ++i) {
    x = x * 1103515245u + 12345u;
    tag[i] = kDigits[(x >> 16) % 36];
  }
  tag[6] = '\0';
  std::snprintf(out, size, "%.*s.karv-%s", static_cast<int>(FolderLength(path)), path, tag);
}

// The output's failure line. Every line of FinishOutput starts below the
// last piece's line, where the cursor still is (its bar is blanked): printed
// over it, the line would keep that line's tail.
bool FailedWrite(SafeOutput* out, const char* path) {
  if (!out->replacing) NotePartialFile(nullptr);  // the line names it
  ConsolePrint("\nFailure on writing combined file. '%s'\n", path);
  return false;
}

}  // namespace

bool OpenOutput(SafeOutput* out, const char* path, bool replacing, uint32_t seed) {
  *out = SafeOutput();
  out->replacing = replacing;
  out->flush = NeedsFlush(path);
  if (!replacing) {
    std::snprintf(out->work_path, sizeof out->work_path, "%s", path);
    out->handle = VodarnOpen(path, "wb");
    if (out->handle == 0) return false;
    NotePartialFile(path);
    return true;
  }
  // A folder of that name is never replaced by a file.
  if (IsFolderPath(path)) return false;
  for (int i = 0; i < kNameTries; ++i) {
    TemporaryName(out->work_path, sizeof out->work_path, path, seed + static_cast<uint32_t>(i));
    int error = 0;
    out->handle = VodarnCreateNew(out->work_path, &error);
    if (out->handle != 0) {
      NoteDoomedFile(out->work_path);
      return true;
    }
    if (error != dos_error::kFileExists) break;
  }
  out->work_path[0] = '\0';
  return false;
}

bool FinishOutput(SafeOutput* out, const char* path, const FileInfo& info) {
  const FinishResult finished = FinishWrittenFile(out->handle, out->flush);
  out->handle = 0;
  if (finished == FinishResult::Vanished) {
    NotePartialFile(nullptr);  // nothing of it is left on disk
    // The user knows the file by its final name; the old one may have gone
    // with the folder.
    FindData old;
    if (out->replacing && FindExactEntry(path, dos_attr::kAnyFile, &old) == 0) {
      ConsolePrint("\nFile was removed while it was written; the old file is kept.  '%s'\n", path);
    } else {
      ConsolePrint("\n");
      PrintVanished(path);
    }
    return false;
  }
  if (finished != FinishResult::Done) return FailedWrite(out, path);
  // The data is whole and closed: an end at a key wait of the identity's
  // failure lines leaves no incomplete file behind.
  if (!out->replacing) NotePartialFile(nullptr);
  // On the temporary file, before the rename: a read-only attribute does not
  // stand in the way of a rename, and the final name appears complete.
  WriteFileInfo(out->work_path, info);
  // The data's flush did not cover the date and attributes set since, and a
  // folder's flush does not write its files' own records (ext2, FAT): the
  // whole file goes to the medium, opened read-only, before it is named.
  if (out->flush && VodarnFlushFile(out->work_path) != 0) return FailedWrite(out, path);
  if (out->replacing && VodarnRename(out->work_path, path) != 0) {
    ConsolePrint("\nFailure on replacing the old file; it is kept. '%s'\n", path);
    return false;
  }
  NoteDoomedFile(nullptr);
  if (out->replacing) {
    // From here on the final file is the output; nothing temporary is left.
    out->replacing = false;
    std::snprintf(out->work_path, sizeof out->work_path, "%s", path);
  }
  // The new name, and on FAT its entry's date and attributes, on the medium.
  if (out->flush && VodarnFlushFolderOf(path) != 0) return FailedWrite(out, path);
  NotePartialFile(nullptr);
  return true;
}

void DropOutput(SafeOutput* out, const char* path, bool delete_output) {
  if (out->replacing) {
    if (out->work_path[0] != '\0') DeleteFile(out->work_path);
    NoteDoomedFile(nullptr);
  } else if (delete_output) {
    DeleteFile(path);
    NotePartialFile(nullptr);
  }
}

}  // namespace karv
