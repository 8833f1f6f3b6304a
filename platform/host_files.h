#ifndef KARV_PLATFORM_HOST_FILES_H_
#define KARV_PLATFORM_HOST_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace karv {

/// Host files by descriptor, for paths already resolved to host form: the
/// handle calls of Platform, retried on EINTR, with the results it names
/// (handles > 0 or 0; counts or -1; 0 or a DOS error number). Descriptors
/// are close-on-exec; 0, 1 and 2 are never closed. Blocks set aside past a
/// file's end are watched (reserved_files.h) until given back or closed.

/// Opens an existing file (not a folder) for reading front to back.
/// A failure gives 0 and, where error is given, its DOS error in *error.
int HostOpenRead(const std::string& host_path, int* error = nullptr);
/// Creates or truncates a file for writing (and reading back what was
/// written, as a rebuild does).
int HostCreateTruncate(const std::string& host_path);
/// Opens an existing regular file read-write, not truncated and never
/// through a symbolic link; 0 with *fd set, or the DOS error.
int HostOpenInPlace(const std::string& host_path, int* fd);
/// ftruncate: 0, or -1.
int HostCutToLength(int fd, uint64_t length);
int64_t HostRead(int fd, void* buffer, size_t n);
int64_t HostWrite(int fd, const void* buffer, size_t n);
/// Writes at offset without moving the position.
int64_t HostWriteAt(int fd, const void* buffer, size_t n, uint64_t offset);
int64_t HostSeekBy(int fd, int64_t delta);
/// Reads at offset without moving the position.
int64_t HostReadAt(int fd, void* buffer, size_t n, uint64_t offset);
/// A nameless read-write file in $TMPDIR (else /tmp), unlinked from the
/// start so that no way out of the process leaves it behind.
int HostOpenScratch();
/// Gives bytes [offset, offset + n) of a scratch file blocks with
/// posix_fallocate (the file grows to cover them): a full disk is a failed
/// call here, never a failed write later. 0, or -1.
int HostReserveScratch(int fd, uint64_t offset, uint64_t n);
/// Free bytes (for an unprivileged user) of the folder HostOpenScratch uses;
/// 0 or a DOS error.
int HostScratchSpace(uint64_t* free_bytes);
/// Moves bytes in the kernel; -1 when it cannot, and *copy_ok turns false
/// when the file systems refuse it for good (never tried again).
int64_t HostCopy(int from, int to, size_t n, bool* copy_ok);
/// Sets blocks aside without changing the size (fallocate only, never an
/// emulation that writes zeros); silently nothing where that fails.
void HostReserveSpace(int fd, uint64_t offset, uint64_t n);
/// Gives back the blocks set aside past the file's present end.
void HostReleaseUnused(int fd);
/// 0, or -1 (also for descriptors 0-2).
int HostClose(int fd);
/// Last-write time as DOS time and date; 0 or a DOS error.
int HostGetFileTime(int fd, uint16_t* time, uint16_t* date);
/// Sets last-write and access time from DOS time and date; 0 or a DOS error.
int HostSetFileTime(int fd, uint16_t time, uint16_t date);

}  // namespace karv

#endif  // KARV_PLATFORM_HOST_FILES_H_
