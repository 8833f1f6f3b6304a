#ifndef KARV_PIECESET_CRC32_TEST_SUPPORT_H_
#define KARV_PIECESET_CRC32_TEST_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace karv {

/// The one reference the library's CRC-32 is checked against: the plain
/// byte-at-a-time table CRC (reflected polynomial 0xEDB88320), register
/// complemented on entry and on return, so that crc carries on from an
/// earlier result as Crc32Update's does.
inline uint32_t ReferenceCrc32(uint32_t crc, const uint8_t* p, size_t n) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = ~crc;
  while (n-- > 0) c = (c >> 8) ^ table[(c ^ *p++) & 0xFF];
  return ~c;
}

}  // namespace karv

#endif  // KARV_PIECESET_CRC32_TEST_SUPPORT_H_
