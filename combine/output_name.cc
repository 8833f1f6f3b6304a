/*
 * Works on the output's path: where its folder ends, what it becomes under the extension ".$$$",
 * and whether it would overwrite a piece being combined. ChangeOutputName relies on FolderLength
 * so that dots in folder names are left alone.
 */
#include "combine/output_name.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "app/run_settings.h"
#include "base/path_text.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "services/vodarn.h"

namespace karv {

size_t FolderLength(const char* path) {
  size_t n = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/') n = i + 1;
  }
  // A ":" past the drive is the name's own.
  if (n == 0 && BeginsWithDrive(path)) n = 2;
  return n;
}

bool ChangeOutputName(char* path) {
  char* name = path + FolderLength(path);
  // The search starts at the name's second character, so ".profile.x" is cut to ".profile" and
  // ".profile" is kept whole. The check for an empty name keeps name + 1 within the string.
  char* dot = name[0] != '\0' ? std::strchr(name + 1, '.') : nullptr;
  size_t keep = dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
  char changed[kTextMax + 8];
  // With kTextMax 255, keep may be at most 251. The test comes before path is written, so a
  // refusal leaves it as it was.
  if (keep + 4 > static_cast<size_t>(kTextMax)) {
    std::snprintf(changed, sizeof changed, "%.*s.$$$", static_cast<int>(kTextMax), path);
    LongTextRefusal("output path", changed);
    return false;
  }
  // Five bytes: the extension and its closing null.
  std::memcpy(path + keep, ".$$$", 5);
  return true;
}

bool IsPieceOfSet(const Vodarn& files, const JobPaths& paths, const char* path) {
  char piece[3 * (kTextMax + 1)];
  for (int number = 1; number <= kLastPieceNumber; ++number) {
    PieceNameOf(paths, PieceFolder::kSource, number, piece, sizeof piece);
    if (files.SameFile(path, piece)) return true;
  }
  for (int number = 1; number <= kRecoveryCountMax; ++number) {
    RecoveryPieceNameOf(paths, PieceFolder::kSource, number, piece, sizeof piece);
    if (files.SameFile(path, piece)) return true;
  }
  return false;
}

}  // namespace karv
