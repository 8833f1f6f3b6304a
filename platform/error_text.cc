/*
 * Maps a DOS error number to wording through one switch. Each result is a string literal, so a
 * caller may hold the pointer indefinitely and must not free it.
 */
#include "platform/error_text.h"

#include "platform/dos_codes.h"

namespace karv {

const char* ErrorText(int dos_error) {
  switch (dos_error) {
    case dos_error::kFileNotFound:
      return "no such file";
    case dos_error::kPathNotFound:
      return "no such folder";
    case dos_error::kTooManyOpenFiles:
      return "too many open files";
    case dos_error::kAccessDenied:
      return "permission denied";
    case dos_error::kInvalidDrive:
      return "no such drive";
    case dos_error::kWriteProtected:
      return "read-only file system";
    case dos_error::kDiskFull:
      return "no room left on the drive";
    case dos_error::kFileExists:
      return "the name is taken";
    default:
      return "general failure";
  }
}

}  // namespace karv
