#ifndef KARV_PLATFORM_ERROR_TEXT_H_
#define KARV_PLATFORM_ERROR_TEXT_H_

namespace karv {

/// The words a failure line gives for a DOS error number the platform
/// returned (platform/dos_codes.h): lower case, no full stop, so that a line
/// reads "Cannot create 'B:X.001': permission denied.". A number without
/// words of its own reads "general failure".
const char* ErrorText(int dos_error);

}  // namespace karv

#endif  // KARV_PLATFORM_ERROR_TEXT_H_
