#ifndef KARV_SERVICES_CREATE_REASON_H_
#define KARV_SERVICES_CREATE_REASON_H_

#include "services/vodarn.h"

namespace karv {

/// The reason a "Cannot create '<path>': <reason>." line gives: "it is a
/// folder" when the system denied the create (dos_error::kAccessDenied) and
/// a folder stands at path, which the system's denial does not say; else the
/// platform's words for error (ErrorText).
const char* CannotCreateReason(const Vodarn& files, const char* path, int error);

}  // namespace karv

#endif  // KARV_SERVICES_CREATE_REASON_H_
