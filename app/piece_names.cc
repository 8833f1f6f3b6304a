#include "app/piece_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/sjis_text.h"

namespace karv {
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

}  // namespace karv
