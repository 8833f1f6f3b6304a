#include "app/piece_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "base/path_text.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/sjis_text.h"

namespace karv {

const char* PieceFolderPath(const JobPaths& paths, PieceFolder side) {
  return side == PieceFolder::kTarget ? paths.target_path : paths.source_dir;
}
namespace {

// DOS keeps this many characters of a name's base and drops the rest.
constexpr size_t kDosBaseMax = 8;

}  // namespace

void DosPieceBase(const char* file_name, char* out, size_t size) {
  char field[kHeaderNameSize];
  HeaderFieldNameOf(file_name, field);
  size_t n = 0;
  // A double-byte character is taken whole or not at all, and its second
  // byte is never upper-cased: DOS reads the name as Shift JIS.
  for (const char* p = field; *p != '\0' && *p != '.';) {
    const size_t w = SjisCharBytes(p);
    if (n + w > kDosBaseMax || n + w >= size) break;
    if (w == 1) {
      const char c = *p;
      out[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    } else {
      std::memcpy(out + n, p, w);
    }
    n += w;
    p += w;
  }
  if (size > 0) out[n] = '\0';
}

int PieceNameOf(const JobPaths& paths, PieceFolder side, int number, char* out, size_t size) {
  const char* dir = PieceFolderPath(paths, side);
  if (number == 1 && paths.first_suffix[0] != '\0') {
    return std::snprintf(out, size, "%s%s%s", dir, paths.base_name, paths.first_suffix);
  }
  return std::snprintf(out, size, "%s%s.%03d", dir, paths.base_name, number);
}

int NextPieceName(JobPaths& paths, PieceFolder side) {
  ++paths.piece_counter;
  char name[3 * (kTextMax + 1)];
  int n = PieceNameOf(paths, side, paths.piece_counter, name, sizeof name);
  if (n > kTextMax) return LongTextRefusal("piece name", name);
  std::memcpy(paths.piece_name, name, static_cast<size_t>(n) + 1);
  return 0;
}

}  // namespace karv
