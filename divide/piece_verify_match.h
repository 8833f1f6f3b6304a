#ifndef KARV_DIVIDE_PIECE_VERIFY_MATCH_H_
#define KARV_DIVIDE_PIECE_VERIFY_MATCH_H_

#include <cstdint>

namespace karv {

/// Reads up to n bytes from where the file stands; 0 at its end or on a
/// failure.
using ReadBytes = uint32_t (*)(void* context, uint8_t* buffer, uint32_t n);

/// The one rule of a piece read back: read gives head (head_bytes) exactly,
/// then rest_bytes whose CRC-32 is rest_crc, and nothing after them. buffer
/// (chunk bytes) is where the bytes are read to.
bool ReadsAsWritten(ReadBytes read, void* context, uint8_t* buffer, uint32_t chunk,
                    const uint8_t* head, uint32_t head_bytes, uint64_t rest_bytes,
                    uint32_t rest_crc);

}  // namespace karv

#endif  // KARV_DIVIDE_PIECE_VERIFY_MATCH_H_
