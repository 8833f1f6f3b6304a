/*
 * Finishing runs in a fixed order: flush, name query, close, and only then the verdict, so that no
 * early failure leaves the handle open.
 */
#include "services/durable_close.h"

#include "platform/console.h"
#include "platform/platform.h"
#include "services/drive_services.h"

namespace karv {

bool NeedsFlush(const char* path) { return OnRemovableDrive(path); }

FinishResult FinishWrittenFile(Handle handle, bool flush) {
  // The flush first: a write the device refused surfaces here, or at the
  // close at the latest.
  const bool flushed = !flush || VodarnFlush(handle) == 0;
  // Asked before the close because VodarnHasName works on the open handle.
  const int named = VodarnHasName(handle);
  const bool closed = VodarnClose(handle) == 0;
  // A lost name outranks the other failures: named 0 with a failed flush still gives Vanished.
  if (named == 0) return FinishResult::Vanished;
  if (named < 0 || !flushed || !closed) return FinishResult::Failed;
  return FinishResult::Done;
}

FinishResult FinishWrittenPiece(Handle handle, const char* path, bool flush) {
  const FinishResult finished = FinishWrittenFile(handle, flush);
  if (finished != FinishResult::Done) return finished;
  // Here the handle is already closed and the file is Done; with flush false, the && skips the
  // folder.
  return flush && VodarnFlushFolderOf(path) != 0 ? FinishResult::Failed : FinishResult::Done;
}

void PrintVanished(const char* path) {
  ConsolePrint("File was removed while it was written.  '%s'\n", path);
}

void NotePartialFile(const char* path) { Plat().SetPartialFile(path); }

void NoteDoomedFile(const char* path) { Plat().SetDoomedFile(path); }

}  // namespace karv
