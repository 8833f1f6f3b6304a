#include "pieceset/crc32.h"

#include <isa-l/crc.h>

namespace karv {

// ISA-L complements the register on entry and on return, as zip does, so a
// finished sum is also the value to go on from.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n) {
  if (n == 0) return crc;  // data may then be null
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), n);
}

}  // namespace karv
