#include "divide/piece_verify_match.h"

#include <cstring>

#include "pieceset/crc32.h"

namespace karv {
namespace {

// Reads exactly n bytes, in as many reads as the file gives them; false at
// a short or failed read.
bool ReadAll(ReadBytes read, void* context, uint8_t* buffer, uint32_t n) {
  for (uint32_t at = 0; at < n;) {
    const uint32_t got = read(context, buffer + at, n - at);
    if (got == 0) return false;
    at += got;
  }
  return true;
}

}  // namespace

bool ReadsAsWritten(ReadBytes read, void* context, uint8_t* buffer, uint32_t chunk,
                    const uint8_t* head, uint32_t head_bytes, uint64_t rest_bytes,
                    uint32_t rest_crc) {
  for (uint32_t at = 0; at < head_bytes;) {
    const uint32_t n = head_bytes - at < chunk ? head_bytes - at : chunk;
    if (!ReadAll(read, context, buffer, n) || std::memcmp(buffer, head + at, n) != 0) return false;
    at += n;
  }
  uint32_t crc = 0;
  for (uint64_t left = rest_bytes; left != 0;) {
    const uint32_t n = static_cast<uint32_t>(left < chunk ? left : chunk);
    if (!ReadAll(read, context, buffer, n)) return false;
    crc = Crc32Update(crc, buffer, n);
    left -= n;
  }
  // Nothing may follow: a longer file is no piece of this set.
  return crc == rest_crc && read(context, buffer, 1) == 0;
}

}  // namespace karv
