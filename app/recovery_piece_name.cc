/*
 * Turns a recovery piece's index into its file name and back. Building takes the suffix from
 * RecoveryPieceSuffix while reading decodes it here, so both must keep to one letter and two
 * digits.
 */
#include "app/recovery_piece_name.h"

#include <cstdio>
#include <cstring>

#include "app/piece_names.h"
#include "base/path_text.h"
#include "pieceset/recovery_record.h"

namespace karv {

int RecoveryPieceNameOf(const JobPaths& paths, PieceFolder side, int number, char* out,
                        size_t size) {
  const char* dir = PieceFolderPath(paths, side);
  char suffix[4];
  RecoveryPieceSuffix(number, suffix);
  return std::snprintf(out, size, "%s%s.%s", dir, paths.base_name, suffix);
}

int RecoveryNumberOfName(const char* path) {
  const char* name = FileNameOf(path);
  const char* dot = std::strrchr(name, '.');
  // The length of 4 counts the dot, and a name that starts with its only dot has no base.
  if (dot == nullptr || dot == name || std::strlen(dot) != 4) return 0;
  // R for 1 to 99, then a letter for each hundred: S00 is 100.
  const char letter = dot[1] >= 'a' && dot[1] <= 'z' ? static_cast<char>(dot[1] - 32) : dot[1];
  if (letter < 'R' || letter > 'Z') return 0;
  if (dot[2] < '0' || dot[2] > '9' || dot[3] < '0' || dot[3] > '9') return 0;
  // T08 gives 2 * 100 + 0 + 8 = 208; R00 gives 0, the same answer as no recovery name.
  const int index = (letter - 'R') * 100 + (dot[2] - '0') * 10 + (dot[3] - '0');
  return index <= kRecoveryIndexMax ? index : 0;
}

}  // namespace karv
