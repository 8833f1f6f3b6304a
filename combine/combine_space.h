#ifndef KARV_COMBINE_COMBINE_SPACE_H_
#define KARV_COMBINE_COMBINE_SPACE_H_

#include <cstdint>

#include "services/outcome.h"
#include "services/vodarn.h"

namespace karv {

/// Whether the output's drive has room for a combined file of size bytes
/// and at least 6144 bytes free. When it has not: its lines, output_handle
/// closed (when not 0), the output at output_path deleted, and Failed(1,
/// true). beside_old: the output is written beside an old file it replaces
/// only once whole, so the room must be there with the old file still on
/// the drive; a refusal then says so in a line of its own. A failed query:
/// its line and Failed(1), the output open and kept.
/// keep: the output is an earlier run's incomplete file gone on with; a
/// refusal leaves it open and in place (Failed(1)) for the caller to keep.
Outcome CheckCombineSpace(const Vodarn& files, const char* output_path, Handle output_handle,
                          uint64_t size, bool beside_old = false, bool keep = false);

}  // namespace karv

#endif  // KARV_COMBINE_COMBINE_SPACE_H_
