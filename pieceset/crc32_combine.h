#ifndef KARV_PIECESET_CRC32_COMBINE_H_
#define KARV_PIECESET_CRC32_COMBINE_H_

#include <cstdint>

namespace karv {

/// What running a CRC-32 register on over `length` zero bytes does to it:
/// a 32 × 32 matrix over GF(2), a column per bit. Built once for a length
/// joined many times (a few microseconds), applied in 32 XORs at most.
struct Crc32Zeros {
  uint32_t columns[32];
};
Crc32Zeros Crc32ZerosOperator(uint64_t length);

/// The CRC-32 (as Crc32Update makes it) of bytes A followed by bytes B, from
/// crc_a of A, crc_b of B and B's length: stripes summed apart, on several
/// threads, are joined in order without reading them again. A few
/// microseconds a call, whatever the length.
uint32_t Crc32Combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

/// Crc32Combine for a B whose length's operator is `zeros_b`.
uint32_t Crc32CombineWith(const Crc32Zeros& zeros_b, uint32_t crc_a, uint32_t crc_b);

}  // namespace karv

#endif  // KARV_PIECESET_CRC32_COMBINE_H_
