#include "app/recovery_piece_name.h"

#include <cstdio>
#include <cstring>

#include "app/piece_names.h"
#include "base/path_text.h"
#include "pieceset/recovery_record.h"

namespace karv {

int RecoveryPieceNameOf(const JobPaths& paths, PieceFolder side, int number, char* out,
                        size_t size) {
  const char* dir = side == PieceFolder::kTarget ? paths.target_path : paths.source_dir;
  char suffix[4];
  RecoveryPieceSuffix(static_cast<uint8_t>(number % 100), suffix);
  return std::snprintf(out, size, "%s%s.%s", dir, paths.base_name, suffix);
}

int RecoveryNumberOfName(const char* path) {
  const char* name = FileNameOf(path);
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot == name || std::strlen(dot) != 4) return 0;
  if (dot[1] != 'R' && dot[1] != 'r') return 0;
  if (dot[2] < '0' || dot[2] > '9' || dot[3] < '0' || dot[3] > '9') return 0;
  return (dot[2] - '0') * 10 + (dot[3] - '0');
}

}  // namespace karv
