#include "divide/piece_file.h"

#include <cstdio>
#include <cstring>

#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/durable_close.h"
#include "services/file_info.h"

namespace karv {
namespace {

constexpr int kNameTries = 64;

// A fresh temporary name in folder; tries differ by a counter, and the
// exclusive create makes the one taken unique.
void TemporaryName(char* out, size_t size, const char* folder, uint32_t seed) {
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  char tag[7];
  uint32_t x = seed * 2654435761u + 0x9E3779B9u;
  for (int i = 0; i < 6; ++i) {
    x = x * 1103515245u + 12345u;
    tag[i] = kDigits[(x >> 16) % 36];
  }
  tag[6] = '\0';
  std::snprintf(out, size, "%s.karv-%s", folder, tag);
}

// The exclusive create itself; a descriptor beyond a 16-bit handle is given
// back and its file removed.
Handle CreateNew(const Vodarn& files, const char* path, uint32_t mode, int* error) {
  int fd = 0;
  *error = files.CreateWithMode(path, mode, &fd);
  if (*error != 0) return 0;
  if (fd <= 2 || fd > 0xFFFF) {
    if (fd > 2) files.CloseDescriptor(fd);
    files.DeleteFile(path);
    *error = dos_error::kTooManyOpenFiles;
    return 0;
  }
  return static_cast<Handle>(fd);
}

}  // namespace

uint32_t PieceModeOf(const FileInfo& info) { return (info.stamp.mode & 0666) | 0600; }

Handle CreatePieceFile(const Vodarn& files, PieceFile* file, const char* folder, const char* name,
                       bool may_replace, uint32_t mode, uint32_t seed, int* error) {
  *file = PieceFile();
  file->files = &files;
  std::snprintf(file->work_path, sizeof file->work_path, "%s", name);
  const Handle made = CreateNew(files, name, mode, error);
  if (made != 0 || *error != dos_error::kFileExists || !may_replace) return made;
  // A folder of that name is never replaced by a piece.
  if (files.IsFolder(name)) {
    *error = dos_error::kAccessDenied;
    return 0;
  }
  file->replacing = true;
  for (int i = 0; i < kNameTries; ++i) {
    TemporaryName(file->work_path, sizeof file->work_path, folder, seed + static_cast<uint32_t>(i));
    const Handle temporary = CreateNew(files, file->work_path, mode, error);
    if (temporary != 0) {
      NoteDoomedFile(file->work_path);
      return temporary;
    }
    if (*error != dos_error::kFileExists) break;
  }
  file->replacing = false;
  file->work_path[0] = '\0';
  return 0;
}

int NamePieceFile(PieceFile* file, const char* name) {
  if (!file->replacing) return 0;
  const int rc = file->files->Rename(file->work_path, name);
  if (rc != 0) {
    DropPieceFile(file);
    return rc;
  }
  NoteDoomedFile(nullptr);
  file->replacing = false;
  std::snprintf(file->work_path, sizeof file->work_path, "%s", name);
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
