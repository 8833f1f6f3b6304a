#ifndef KARV_DIVIDE_SOURCE_CHANGE_H_
#define KARV_DIVIDE_SOURCE_CHANGE_H_

#include <cstdint>

#include "app/job.h"

namespace karv {

/// Whether block is a piece of the file header (a header block of this
/// divide) describes, made before that file changed: the same file name,
/// another size, DOS date or time, or stamp modification time.
bool FromChangedSource(const uint8_t* block, const uint8_t* header);

/// Whether the source file, its size, date and time read again, is no
/// longer the one job.header was made from, by FromChangedSource's rule; a
/// source that is gone counts as changed. Prints nothing.
bool SourceChanged(const Job& job);

}  // namespace karv

#endif  // KARV_DIVIDE_SOURCE_CHANGE_H_
