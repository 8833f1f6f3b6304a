#ifndef KARV_PLATFORM_EXIT_FILES_H_
#define KARV_PLATFORM_EXIT_FILES_H_

#include <cstddef>

namespace karv {

/// The files an early end of the run must see to, kept in storage a signal
/// handler may read: the doomed file (a temporary output not yet whole) is
/// removed, or, when it has a name to be kept under, renamed to it; and the
/// partial file (a piece or an output being written, which stays) is named
/// in the run's last line, "Incomplete file kept: '%s'". One of each at a
/// time; paths longer than the storage are not kept.

/// shown: the path as the program names it; nullptr clears.
void SetPartialFileName(const char* shown);
/// host_path: the host path to unlink; nullptr clears.
void SetDoomedFileName(const char* host_path);
/// host_path: the host path an early end renames to keep_host.
void SetKeptFileNames(const char* host_path, const char* keep_host);
/// line: static text an early end writes on a line of its own after the
/// partial file's, saying what to do; nullptr clears.
void SetEarlyEndAdviceLine(const char* line);
/// The line naming the partial file, then the advice line, into out
/// (nothing for either that is not set): its length. Safe in a signal
/// handler.
size_t PartialFileLine(char* out, size_t size);
/// Unlinks the doomed file, or renames it to its keep name, once; safe in a
/// signal handler.
void RemoveDoomedFile();

}  // namespace karv

#endif  // KARV_PLATFORM_EXIT_FILES_H_
