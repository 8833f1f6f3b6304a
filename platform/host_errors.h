#ifndef KARV_PLATFORM_HOST_ERRORS_H_
#define KARV_PLATFORM_HOST_ERRORS_H_

namespace karv {

/// The DOS error number (platform/dos_codes.h) that reports a host errno:
/// not found, path not found, access denied (also for a folder where a file
/// was wanted), write protected (a read-only file system), disk full (a
/// quota too), too many open files, file exists; general failure for
/// anything else.
int DosErrorOf(int host_errno);

}  // namespace karv

#endif  // KARV_PLATFORM_HOST_ERRORS_H_
