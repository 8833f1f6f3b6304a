#include "app/piece_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"

namespace karv {
namespace {

// DOS keeps this many characters of a name's base and drops the rest.
constexpr size_t kDosBaseMax = 8;

}  // namespace

void DosPieceBase(const char* file_name, char* out, size_t size) {
  char field[kHeaderNameSize];
  HeaderFieldNameOf(file_name, field);
  size_t n = 0;
  for (const char* p = field; *p != '\0' && *p != '.' && n < kDosBaseMax && n + 1 < size; ++p) {
    const char c = *p;
    out[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (size > 0) out[n] = '\0';
}

}  // namespace karv
