#ifndef KARV_PIECESET_CRC32_H_
#define KARV_PIECESET_CRC32_H_

#include <cstddef>
#include <cstdint>

namespace karv {

/// CRC-32 as zip and PNG use it (reflected polynomial 0xEDB88320), to be fed
/// chunk by chunk: start with 0, pass the result of the previous call; n = 0
/// gives crc back unchanged. Crc32Update(0, "123456789", 9) is 0xCBF43926.
/// No allocation; the sum comes from ISA-L, which picks the fastest code the
/// CPU runs.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n);

/// The reflected polynomial of that CRC, for code that works on its
/// register directly (joining CRCs).
constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

}  // namespace karv

#endif  // KARV_PIECESET_CRC32_H_
