/*
 * Lends a command its copy buffer from the heap, or video memory when that fails; the release
 * tells the two apart by address.
 */
#include "services/transfer_buffer.h"

#include "platform/console.h"
#include "platform/platform.h"

namespace karv {

uint8_t* AcquireTransferBuffer(BufferUser user) {
  void* block = Plat().AllocZeroed(kTransferBufferBytes);
  if (block != nullptr) return static_cast<uint8_t*>(block);
  ConsolePrint("*Failure on get main memory,so it uses GVRAM.\n");
  if (user == BufferUser::Divide) {
    ConsolePrint(" But it is dainger,it may be cause system down.\n");
  } else {
    ConsolePrint(" It is very dainger,it may be cause system down.\n");
  }
  // Not cleared here, unlike the heap block, and the same memory for every caller that falls back.
  return Plat().Vram();
}

void ReleaseTransferBuffer(uint8_t* buffer) {
  // The VRAM stand-in is borrowed, never owned.
  if (buffer == nullptr || buffer == Plat().Vram()) return;
  Plat().Free(buffer);
}

}  // namespace karv
