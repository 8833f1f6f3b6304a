#ifndef KARV_PLATFORM_DESCRIPTOR_WRITE_H_
#define KARV_PLATFORM_DESCRIPTOR_WRITE_H_

#include <cstddef>

namespace karv {

/// Writes all n bytes to descriptor fd: a write cut short by a signal goes
/// on, and a descriptor another program left non-blocking is waited on
/// (EAGAIN) until it takes more. 0 when every byte went out, else the errno
/// of the failure (EIO for a write that took nothing); the bytes already
/// written stay written.
int WriteAllToDescriptor(int fd, const void* bytes, size_t n);

}  // namespace karv

#endif  // KARV_PLATFORM_DESCRIPTOR_WRITE_H_
