#ifndef KARV_SERVICES_TRANSFER_BUFFER_H_
#define KARV_SERVICES_TRANSFER_BUFFER_H_

#include <cstdint>

namespace karv {

/// The copy buffer of one divide or combine command.
enum class BufferUser { Divide, Combine };

constexpr uint32_t kTransferBufferBytes = 0xF800;
/// No user ever fills more than this (also the size of the VRAM stand-in).
constexpr uint32_t kTransferChunkMax = 0xF000;

/// 0xF800 zero-filled bytes of main memory, or, after the two warning lines,
/// the VRAM stand-in of 0xF000 bytes when the heap fails.
uint8_t* AcquireTransferBuffer(BufferUser user);
/// Frees a main-memory buffer; does nothing for the VRAM stand-in.
void ReleaseTransferBuffer(uint8_t* buffer);

}  // namespace karv

#endif  // KARV_SERVICES_TRANSFER_BUFFER_H_
