#include "app/recovery_piece_name.h"

#include <cstdio>
#include <cstring>

#include "app/path_text.h"

namespace karv {

int RecoveryPieceNameOf(const JobPaths& paths, PieceSide side, int number, char* out, size_t size) {
  const char* dir = side == PieceSide::DivideSide ? paths.target_path : paths.source_dir;
  return std::snprintf(out, size, "%s%s.R%02d", dir, paths.base_name, number % 100);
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
