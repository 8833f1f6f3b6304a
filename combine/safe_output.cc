#include "combine/safe_output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "combine/output_name.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/durable_close.h"
#include "services/find_entry.h"
#include "services/target_folder.h"
#include "services/temporary_name.h"

namespace karv {
namespace {

constexpr char kPartialSuffix[] = ".karv-partial";

// The output's failure line. Every line of FinishOutput starts below the
// last piece's line, where the cursor still is (its bar is blanked): printed
// over it, the line would keep that line's tail.
bool FailedWrite(const char* path) {
  ConsolePrint("\nFailure on writing combined file. '%s'\n", path);
  return false;
}

}  // namespace

int OpenOutput(const Vodarn& files, SafeOutput* out, const char* path, bool replacing, int mode) {
  *out = SafeOutput();
  out->replacing = replacing;
  out->flush = NeedsFlush(path);
  std::snprintf(out->partial_path, sizeof out->partial_path, "%s%s", path, kPartialSuffix);
  // A folder of that name is never replaced by a file.
  if (IsFolderPath(path)) return dos_error::kAccessDenied;
  int error = 0;
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    TemporaryNameFor(out->work_path, sizeof out->work_path, path, i);
    out->handle =
        mode < 0 ? files.CreateNew(out->work_path, &error)
                 : files.CreateNewWithMode(out->work_path, static_cast<uint32_t>(mode), &error);
    if (out->handle != 0) {
      if (replacing) {
        NoteDoomedFile(out->work_path);
      } else {
        // Cut short by an exit or a signal, it is kept under a name that
        // says so.
        Plat().SetKeptFile(out->work_path, out->partial_path);
        NotePartialFile(out->partial_path);
      }
      return 0;
    }
    if (error != dos_error::kFileExists) break;
  }
  out->work_path[0] = '\0';
  return error;
}

int AdoptOutput(const Vodarn& files, SafeOutput* out, const char* path, const char* incomplete,
                Handle handle, bool replacing, uint64_t keep) {
  *out = SafeOutput();
  out->replacing = replacing;
  out->resumed = true;
  out->flush = NeedsFlush(path);
  std::snprintf(out->partial_path, sizeof out->partial_path, "%s%s", path, kPartialSuffix);
  // What follows the kept bytes was never checked: it goes before anything
  // is written after them.
  if (files.CutToLength(handle, keep) != 0 ||
      files.SeekBy(handle, static_cast<int64_t>(keep)) != 0) {
    files.Close(handle);
    return -1;
  }
  out->handle = handle;
  std::snprintf(out->work_path, sizeof out->work_path, "%s", incomplete);
  Plat().SetKeptFile(out->work_path, out->partial_path);
  NotePartialFile(out->partial_path);
  return 0;
}

bool FinishOutput(const Vodarn& files, SafeOutput* out, const char* path, const FileInfo& info,
                  const OutputCheck* check) {
  const FinishResult finished = FinishWrittenFile(files, out->handle, out->flush, out->replacing);
  out->handle = 0;
  if (finished == FinishResult::Vanished) {
    // Nothing of it is left on disk.
    NoteDoomedFile(nullptr);
    NotePartialFile(nullptr);
    out->work_path[0] = '\0';
    // The user knows the file by its final name; the old one may have gone
    // with the folder.
    if (out->replacing && EntryExists(path)) {
      ConsolePrint("\nFile was removed while it was written; the old file is kept.  '%s'\n", path);
    } else {
      ConsolePrint("\n");
      PrintVanished(path);
    }
    return false;
  }
  if (finished != FinishResult::Done) return FailedWrite(path);
  if (check != nullptr && check->on && !OutputReadsBack(files, out->work_path, *check)) {
    ConsolePrint("\nFailure on verifying combined file. '%s'\n", path);
    // Kept for a look, under the name that says it is not the file; an old
    // file it was to replace stays as it was.
    if (out->replacing) {
      NoteDoomedFile(nullptr);
      Plat().SetKeptFile(out->work_path, out->partial_path);
      out->replacing = false;
    }
    return false;
  }
  // The data is whole and closed: an end at a key wait of the identity's
  // failure lines gives the new file its final name, with no word of an
  // incomplete one.
  if (!out->replacing) {
    Plat().SetKeptFile(out->work_path, path);
    NotePartialFile(nullptr);
  }
  // On the temporary file, before the rename: a read-only attribute does not
  // stand in the way of a rename, and the final name appears complete.
  files.WriteFileInfo(out->work_path, info);
  // The data's flush did not cover the date and attributes set since, and a
  // folder's flush does not write its files' own records (ext2, FAT): the
  // whole file goes to the medium, opened read-only, before it is named.
  if (out->flush && files.FlushFile(out->work_path) != 0) return FailedWrite(path);
  // A rename replaces whatever stands at the name, a link included, and
  // never writes through it.
  if (files.Rename(out->work_path, path) != 0) {
    if (out->replacing) {
      ConsolePrint("\nFailure on replacing the old file; it is kept. '%s'\n", path);
      return false;
    }
    return FailedWrite(path);
  }
  NoteDoomedFile(nullptr);
  // From here on the final file is the output; nothing temporary is left.
  out->named = true;
  out->replacing = false;
  std::snprintf(out->work_path, sizeof out->work_path, "%s", path);
  // The new name, and on FAT its entry's date and attributes, on the medium.
  if (out->flush && files.FlushFolderOf(path) != 0) return FailedWrite(path);
  return true;
}

void DropOutput(const Vodarn& files, SafeOutput* out, const char* path, bool delete_output) {
  if (out->named) {
    if (delete_output) files.DeleteFile(path);
    NotePartialFile(nullptr);
    return;
  }
  if (out->work_path[0] == '\0') return;
  if ((out->replacing && !out->resumed) || delete_output) {
    files.DeleteFile(out->work_path);
    NoteDoomedFile(nullptr);
    NotePartialFile(nullptr);
    return;
  }
  // Kept short: under the name that says so, or, when it cannot have it,
  // where it is.
  NoteDoomedFile(nullptr);
  if (files.Rename(out->work_path, out->partial_path) == 0) {
    NotePartialFile(out->partial_path);
  } else {
    NotePartialFile(out->work_path);
  }
  out->work_path[0] = '\0';
}

void LeftoverName(const char* path, int i, char* out, size_t size) {
  if (i == 0) {
    std::snprintf(out, size, "%s%s", path, kPartialSuffix);
  } else {
    TemporaryNameFor(out, size, path, static_cast<uint32_t>(i - 1));
  }
}

void SayLeftovers(const char* path) {
  std::string line;
  char name[kTextMax + 16];
  for (int i = 0; i < kLeftoverNames; ++i) {
    LeftoverName(path, i, name, sizeof name);
    if (EntryExists(name)) line += std::string(" '") + name + "'";
  }
  if (line.empty()) return;
  ConsolePrint("Left by an earlier combine of this file:%s\n", line.c_str());
}

bool PieceIsOutput(const Vodarn& files, const char* piece, const char* path,
                   const char* work_path) {
  return std::strcmp(piece, path) == 0 || files.SameFile(piece, path) ||
         (work_path != nullptr && work_path[0] != '\0' && files.SameFile(piece, work_path));
}

}  // namespace karv
