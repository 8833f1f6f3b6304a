/*
 * Folds host errno values into a smaller set of DOS error numbers with one stateless switch.
 */
#include "platform/host_errors.h"

#include <cerrno>

#include "platform/dos_codes.h"

namespace karv {

int DosErrorOf(int host_errno) {
  switch (host_errno) {
    // A missing folder along the path gives ENOENT too, so it reports as file not found.
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
      return dos_error::kPathNotFound;
    case EEXIST:
      return dos_error::kFileExists;
    case EACCES:
    case EPERM:
    case EISDIR:
      return dos_error::kAccessDenied;
    case EROFS:
      return dos_error::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
      return dos_error::kDiskFull;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    // An errno of 0 lands here as well.
    default:
      return dos_error::kGeneralFailure;
  }
}

}  // namespace karv
