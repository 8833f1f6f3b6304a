#ifndef KARV_SERVICES_VODARN_H_
#define KARV_SERVICES_VODARN_H_

#include <cstdint>

namespace karv {

/// Fast file access: bare handles, one system call per chunk, straight
/// between the file and the caller's buffer. Handle 0 means no file.
/// The module keeps no state between calls and is not re-entrant.
using Handle = uint16_t;

/// Mode "r...": open read-only; "w...": create or truncate ("w" wins over
/// "r"). A mode with "a" or "+" prints its unsupported-mode line and ends
/// with exit code 1 before anything is opened. A mode with neither "r" nor
/// "w" opens nothing and gives 0.
Handle VodarnOpen(const char* path, const char* mode);
/// Bytes read (size x count at most, formed in 32 bits); 0 at end of file
/// or on failure.
uint32_t VodarnRead(void* buffer, uint32_t size, uint32_t count, Handle handle);
/// Bytes written; 0 on failure, short when the disk is full.
uint32_t VodarnWrite(const void* buffer, uint32_t size, uint32_t count, Handle handle);
/// 0 on success, -1 on failure.
int VodarnClose(Handle handle);
/// Moves up to n bytes from the current position of `from` to that of `to`,
/// inside the kernel where the system allows it, otherwise by reads and
/// writes through buffer (buffer_size bytes; a small area of the module when
/// none is given). Returns the count moved: less than n only at the end of
/// `from`, on a read failure or on a short write (disk full); 0 at end.
uint32_t VodarnCopy(Handle from, Handle to, uint32_t n, void* buffer = nullptr,
                    uint32_t buffer_size = 0);

}  // namespace karv

#endif  // KARV_SERVICES_VODARN_H_
