#ifndef KARV_PIECESET_CRC32_H_
#define KARV_PIECESET_CRC32_H_

#include <cstddef>
#include <cstdint>

namespace karv {

/// CRC-32 as zip and PNG use it (reflected polynomial 0xEDB88320), to be fed
/// chunk by chunk: start with 0, pass the result of the previous call.
/// Crc32Update(0, "123456789", 9) is 0xCBF43926. No allocation; on CPUs with
/// carry-less multiply the bulk of a chunk is folded 64 bytes at a time, or
/// 128 where the CPU multiplies 256-bit registers.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n);

/// The table-driven form alone (the reference the fast paths are tested against).
uint32_t Crc32UpdateTable(uint32_t crc, const void* data, size_t n);

/// The same sum by a chosen path, so that each path the CPU has can be
/// tested: Narrow never uses 256-bit registers, Table never multiplies.
enum class Crc32Path { Fastest, Narrow, Table };
uint32_t Crc32UpdateBy(Crc32Path path, uint32_t crc, const void* data, size_t n);

}  // namespace karv

#endif  // KARV_PIECESET_CRC32_H_
