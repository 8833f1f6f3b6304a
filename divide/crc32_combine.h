#ifndef KARV_DIVIDE_CRC32_COMBINE_H_
#define KARV_DIVIDE_CRC32_COMBINE_H_

#include <cstdint>

namespace karv {

/// The CRC-32 (as Crc32Update makes it) of bytes A followed by bytes B, from
/// crc_a of A, crc_b of B and B's length: stripes summed apart, on several
/// threads, are joined in order without reading them again. A few
/// microseconds a call, whatever the length.
uint32_t Crc32Combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

}  // namespace karv

#endif  // KARV_DIVIDE_CRC32_COMBINE_H_
