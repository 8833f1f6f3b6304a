/*
 * Builds the piece under a temporary name, head first and then the copied data, and renames it
 * only after the finish succeeds; a failed step prints one line and returns false.
 */
#include "combine/piece_write_back.h"

#include "combine/safe_output.h"
#include "platform/console.h"
#include "services/durable_close.h"

namespace karv {
namespace {

bool WriteFailed(const char* failure, const char* name) {
  ConsolePrint("%s '%s'\n", failure, name);
  return false;
}

}  // namespace

bool WritePieceBack(const Vodarn& files, const char* name, const uint8_t* head, uint32_t head_bytes,
                    Handle from, uint64_t at, uint64_t length, uint8_t* buffer,
                    uint32_t buffer_bytes, const char* failure, int mode) {
  SafeOutput out;
  if (OpenOutput(files, &out, name, true, mode) != 0) return WriteFailed(failure, name);
  bool ok = files.Write(head, 1, head_bytes, out.handle) == head_bytes;
  for (uint64_t done = 0; ok && done < length;) {
    // The last round takes what is left: 150000 bytes through a 65536-byte buffer go as 65536,
    // 65536 and 18928.
    const uint32_t n =
        length - done < buffer_bytes ? static_cast<uint32_t>(length - done) : buffer_bytes;
    ok =
        files.ReadAt(buffer, n, at + done, from) == n && files.Write(buffer, 1, n, out.handle) == n;
    done += n;
  }
  if (!ok) {
    files.Close(out.handle);
    // Zeroed so that DropOutput is not handed a closed handle.
    out.handle = 0;
    DropOutput(files, &out, name, false);
    return WriteFailed(failure, name);
  }
  const FinishResult finished = FinishWrittenFile(files, out.handle, out.flush, out.replacing);
  out.handle = 0;
  if (finished != FinishResult::Done || files.Rename(out.work_path, name) != 0) {
    DropOutput(files, &out, name, false);
    return WriteFailed(failure, name);
  }
  NoteDoomedFile(nullptr);
  // A failure here returns false with the new piece already under its name, so nothing is dropped.
  if (out.flush && files.FlushFolderOf(name) != 0) return WriteFailed(failure, name);
  return true;
}

}  // namespace karv
