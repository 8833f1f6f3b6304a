/*
 * Finishes written files and judges whether they count as written. A file goes through flush, name
 * question and close in that order, and a piece may add its folder's flush. The paths of
 * unfinished files are handed to the platform.
 */
#include "services/durable_close.h"

#include "platform/console.h"
#include "platform/platform.h"
#include "services/drive_services.h"

namespace karv {

bool NeedsFlush(const char* path) { return OnRemovableDrive(path); }

bool FlushesData(bool flush, bool replacing) { return flush || replacing; }

FinishResult FinishWrittenFile(const Vodarn& files, Handle handle, bool flush, bool replacing) {
  // The flush first: a write the device refused surfaces here, or at the
  // close at the latest.
  const bool flushed = !FlushesData(flush, replacing) || files.Flush(handle) == 0;
  // Asked before the close, because the question needs the open handle.
  const int named = files.HasName(handle);
  const bool closed = files.Close(handle) == 0;
  // A missing name outranks a failed flush or close; a negative answer means the question itself
  // failed.
  if (named == 0) return FinishResult::Vanished;
  if (named < 0 || !flushed || !closed) return FinishResult::Failed;
  return FinishResult::Done;
}

FinishResult FinishWrittenPiece(const Vodarn& files, Handle handle, const char* path, bool flush,
                                bool replacing) {
  const FinishResult finished = FinishWrittenFile(files, handle, flush, replacing);
  if (finished != FinishResult::Done) return finished;
  return flush && files.FlushFolderOf(path) != 0 ? FinishResult::Failed : FinishResult::Done;
}

void PrintVanished(const char* path) {
  ConsolePrint("File was removed while it was written.  '%s'\n", path);
}

void NotePartialFile(const char* path) { Plat().SetPartialFile(path); }

void NoteDoomedFile(const char* path) { Plat().SetDoomedFile(path); }

}  // namespace karv
