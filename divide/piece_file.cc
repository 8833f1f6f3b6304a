/*
 * Creates a piece under its own name or, when that name is taken and may be replaced, under a
 * temporary one renamed over it later. The replacing flag carries this between calls: without it
 * NamePieceFile and DropPieceFile do nothing. The caller writes and closes the piece before
 * either.
 */
#include "divide/piece_file.h"

#include <cstdio>
#include <cstring>

#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/durable_close.h"
#include "services/file_info.h"
#include "services/temporary_name.h"

namespace karv {

// A source of 0755 gives 0644, and one of 0400 gives 0600, before the umask.
uint32_t PieceModeOf(const FileInfo& info) { return (info.stamp.mode & 0666) | 0600; }

Handle CreatePieceFile(const Vodarn& files, PieceFile* file, const char* name, bool may_replace,
                       uint32_t mode, uint32_t seed, int* error) {
  *file = PieceFile();
  file->files = &files;
  std::snprintf(file->work_path, sizeof file->work_path, "%s", name);
  const Handle made = files.CreateNewWithMode(name, mode, error);
  if (made != 0 || *error != dos_error::kFileExists || !may_replace) return made;
  // A folder of that name is never replaced by a piece.
  if (files.IsFolder(name)) {
    *error = dos_error::kAccessDenied;
    return 0;
  }
  file->replacing = true;
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    TemporaryNameFor(file->work_path, sizeof file->work_path, name,
                     seed + static_cast<uint32_t>(i));
    const Handle temporary = files.CreateNewWithMode(file->work_path, mode, error);
    if (temporary != 0) {
      NoteDoomedFile(file->work_path);
      return temporary;
    }
    // Only a taken name moves on to the next seed; another error ends the tries and stays in
    // *error.
    if (*error != dos_error::kFileExists) break;
  }
  // With replacing off, a later DropPieceFile deletes nothing.
  file->replacing = false;
  file->work_path[0] = '\0';
  return 0;
}

int NamePieceFile(PieceFile* file, const char* name, bool flush) {
  if (!file->replacing) return 0;
  const int rc = file->files->Rename(file->work_path, name);
  if (rc != 0) {
    DropPieceFile(file);
    return rc;
  }
  // The rename used up the temporary name, so its note is withdrawn before work_path becomes the
  // piece's own name.
  NoteDoomedFile(nullptr);
  file->replacing = false;
  std::snprintf(file->work_path, sizeof file->work_path, "%s", name);
  // A new name made by the rename goes to the medium as the piece did.
  if (flush && file->files->FlushFolderOf(name) != 0) return kNameNotFlushed;
  return 0;
}

void DropPieceFile(PieceFile* file) {
  if (!file->replacing) return;
  if (file->work_path[0] != '\0') file->files->DeleteFile(file->work_path);
  NoteDoomedFile(nullptr);
  file->replacing = false;
  file->work_path[0] = '\0';
}

}  // namespace karv
