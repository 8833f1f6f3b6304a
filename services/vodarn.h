#ifndef KARV_SERVICES_VODARN_H_
#define KARV_SERVICES_VODARN_H_

#include <cstdint>

namespace karv {

/// Fast file access: bare handles, one system call per chunk, straight
/// between the file and the caller's buffer. Handle 0 means no file.
using Handle = uint16_t;

/// Mode "r...": open read-only; "w...": create or truncate. A mode with
/// "a" or "+" prints its unsupported-mode line and ends with exit code 1.
Handle VodarnOpen(const char* path, const char* mode);
/// Bytes read (size x count at most); 0 at end of file or on failure.
uint32_t VodarnRead(void* buffer, uint32_t size, uint32_t count, Handle handle);
/// Bytes written; 0 on failure, short when the disk is full.
uint32_t VodarnWrite(const void* buffer, uint32_t size, uint32_t count, Handle handle);
/// 0 on success, -1 on failure.
int VodarnClose(Handle handle);

}  // namespace karv

#endif  // KARV_SERVICES_VODARN_H_
