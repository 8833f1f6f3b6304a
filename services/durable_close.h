#ifndef KARV_SERVICES_DURABLE_CLOSE_H_
#define KARV_SERVICES_DURABLE_CLOSE_H_

#include "services/vodarn.h"

namespace karv {

/// How an engine finishes a file it wrote (a piece, a combined file): the
/// file counts as written only when its data reached its device where the
/// drive is removable, it still has a name, and its close succeeded. Fixed
/// drives are not flushed (the cost of the ordinary copy tools); the page
/// cache writes them back in its own time. A file renamed over an old one
/// is flushed on any drive: the rename can reach the disk before the data,
/// and a power cut would leave an empty or short file where the old one was.

/// What finishing a written file found.
enum class FinishResult { Done, Vanished, Failed };

/// Whether files written under path must be flushed: its drive is removable.
bool NeedsFlush(const char* path);
/// Whether a written file's data is flushed before it is closed: flush (a
/// removable drive), or replacing (it is to be renamed over an old file).
bool FlushesData(bool flush, bool replacing);
/// Flushes the handle's data when FlushesData, asks whether the file still
/// has a name, then closes it (always). Vanished: it has none (removed, or
/// its folder removed, while written); Failed: the flush, the question or
/// the close failed, a failed write.
FinishResult FinishWrittenFile(const Vodarn& files, Handle handle, bool flush, bool replacing);
/// A piece: FinishWrittenFile, then, when flush is set, its folder entry
/// (path's folder) flushed too; a failed folder flush is Failed.
FinishResult FinishWrittenPiece(const Vodarn& files, Handle handle, const char* path, bool flush,
                                bool replacing);
/// Prints the line for a file removed while it was written, naming it.
void PrintVanished(const char* path);
/// The file being written that an early end would leave incomplete
/// (nullptr: none); a failed exit or a signal then names it last.
void NotePartialFile(const char* path);
/// The temporary file an early end must remove (nullptr: none).
void NoteDoomedFile(const char* path);

}  // namespace karv

#endif  // KARV_SERVICES_DURABLE_CLOSE_H_
