/*
 * Words a failed create, looking at the path itself only when the error is access denied.
 */
#include "services/create_reason.h"

#include "platform/dos_codes.h"
#include "platform/error_text.h"

namespace karv {

const char* CannotCreateReason(const Vodarn& files, const char* path, int error) {
  if (error == dos_error::kAccessDenied && files.IsFolder(path)) return "it is a folder";
  return ErrorText(error);
}

}  // namespace karv
