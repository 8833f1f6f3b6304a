#ifndef KARV_PLATFORM_RESERVED_FILES_H_
#define KARV_PLATFORM_RESERVED_FILES_H_

namespace karv {

/// Files whose blocks are set aside past their end: a signal or an exit that
/// ends the process first truncates them to their size, so an interrupted
/// run leaves them as a failed one does. Up to four files at a time; the
/// list lives in async-signal-safe storage.

/// Gives back the blocks set aside past a regular file's present end (a
/// truncate to its size); fstat and ftruncate are safe in a signal handler.
void TruncateToSize(int fd);

/// Adds a descriptor to the list (once; silently nothing when it is full).
void WatchReservedFile(int fd);
/// Forgets a descriptor.
void UnwatchReservedFile(int fd);
/// Truncates every watched file to its size (any way out of the process);
/// safe in a signal handler.
void ReleaseWatchedFiles();

}  // namespace karv

#endif  // KARV_PLATFORM_RESERVED_FILES_H_
