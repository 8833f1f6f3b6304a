#include "divide/source_change.h"

#include <cstring>

#include "divide/source_fields.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/stream_size.h"
#include "platform/dos_codes.h"
#include "services/file_info.h"
#include "services/find_entry.h"
#include "services/vodarn.h"

namespace karv {
namespace {

// The stamp of a block, or zeros when it has none.
StampRecord StampOf(const uint8_t* block) {
  StampRecord stamp = {};
  ReadStampRecord(block, &stamp);
  return stamp;
}

}  // namespace

bool FromChangedSource(const uint8_t* block, const uint8_t* header) {
  char a[kExtensionNameMax + 1];
  char b[kExtensionNameMax + 1];
  if (GetDividedFileName(block, a) != GetDividedFileName(header, b) || std::strcmp(a, b) != 0)
    return false;
  const StampRecord sa = StampOf(block);
  const StampRecord sb = StampOf(header);
  return GetHeaderSize64(block) != GetHeaderSize64(header) ||
         GetHeaderDate(block) != GetHeaderDate(header) ||
         GetHeaderTime(block) != GetHeaderTime(header) || sa.mtime_sec != sb.mtime_sec ||
         sa.mtime_nsec != sb.mtime_nsec;
}

bool SourceChanged(const Job& job) {
  const char* source = job.paths.source_path;
  // The entry first: the file information would print a line for a file gone.
  FindData found;
  if (FindExactEntry(source, dos_attr::kAnyEntry, &found) != 0 ||
      (found.attributes & dos_attr::kDirectory)) {
    return true;
  }
  FileInfo info = FileInfo();
  if (job.files.ReadFileInfo(source, &info) != 0) return true;
  // The header block as this divide would make it now: its fields as the
  // file's are read again, the rest (name, records) the same.
  info.has_stamp = job.file_info.has_stamp;
  if (info.has_stamp && job.files.ReadFileStamp(source, &info) != 0) return true;
  uint8_t now[kPieceHeaderSize];
  std::memcpy(now, job.header, kPieceHeaderSize);
  SetSourceFields(now, info, found.size64);
  return FromChangedSource(now, job.header);
}

}  // namespace karv
