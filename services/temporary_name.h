#ifndef KARV_SERVICES_TEMPORARY_NAME_H_
#define KARV_SERVICES_TEMPORARY_NAME_H_

#include <cstddef>
#include <cstdint>

namespace karv {

/// How many temporary names a writer tries before it gives up.
constexpr int kTemporaryNameTries = 64;

/// Temporary name number `attempt` for a file that will be renamed to path:
/// in path's folder, ".karv-" and six letters or digits. The names follow
/// from path's file name and the attempt alone, so a later run knows the
/// names an earlier run for the same file took; the writer's exclusive create
/// makes the one it takes unique. out holds size bytes.
void TemporaryNameFor(char* out, size_t size, const char* path, uint32_t attempt);

}  // namespace karv

#endif  // KARV_SERVICES_TEMPORARY_NAME_H_
