#ifndef KARV_DIVIDE_SOURCE_FIELDS_H_
#define KARV_DIVIDE_SOURCE_FIELDS_H_

#include <cstdint>

#include "services/file_info.h"

namespace karv {

/// Puts the source file's facts into a header block that already has its
/// extension record: the DOS attributes, time and date, the size (0x086 and
/// the record's high bits) and, when info.has_stamp, the stamp record right
/// after the extension record. The one place that says which facts a piece
/// takes from its file, for the header made and for the one made again.
void SetSourceFields(uint8_t* header, const FileInfo& info, uint64_t size);

}  // namespace karv

#endif  // KARV_DIVIDE_SOURCE_FIELDS_H_
