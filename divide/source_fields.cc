#include "divide/source_fields.h"

#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/stream_size.h"

namespace karv {

void SetSourceFields(uint8_t* header, const FileInfo& info, uint64_t size) {
  SetHeaderAttributes(header, info.attributes);
  SetHeaderTime(header, info.time);
  SetHeaderDate(header, info.date);
  SetHeaderSize64(header, size);
  // A name too long to leave room for the stamp keeps the DOS fields only.
  if (info.has_stamp) WriteStampRecord(header, info.stamp);
}

}  // namespace karv
