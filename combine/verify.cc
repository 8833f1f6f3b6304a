#include "combine/verify.h"

#include <cstring>

#include "app/run_settings.h"
#include "combine/combine_reference.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "services/file_info.h"

namespace karv {

namespace {

// The first differing field's line, or nullptr when all match.
const char* FirstDifference(const Job& job, const CombineReference& reference) {
  const uint8_t* h = job.header;
  if (GetHeaderAttributes(h) != job.file_info.attributes) {
    return "Combining source files not corespond file's attribute.\t\t\t\n";
  }
  if (GetHeaderTime(h) != job.file_info.time) {
    return "Combining source files' time not corespond.\t\t\t\t\n";
  }
  if (GetHeaderDate(h) != job.file_info.date) {
    return "Combining souce files not corespond file's date.\t\t\t\n";
  }
  if (GetHeaderSize(h) != job.file_info.size || GetHeaderSize64(h) != reference.size) {
    return "Combining source files' size not corespond.\t\t\t\n";
  }
  if (GetHeaderDivideTime(h) != reference.divide_time) {
    return "Combining source files' date&time at dividing not corespond.\t\n";
  }
  // A field without its NUL gives 16 characters, which no valid reference
  // has. The long name of the record counts as much as the field: a piece
  // whose record is absent has none.
  char name[kExtensionNameMax + 1];
  GetHeaderName(h, name);
  bool same = std::strcmp(name, reference.field_name) == 0;
  GetDividedFileName(h, name);
  if (!same || std::strcmp(name, reference.name) != 0) {
    return "Combining source files' filename not corespond.\t\n";
  }
  return nullptr;
}

}  // namespace

int VerifyPieceHeader(const Job& job, const CombineReference& reference) {
  const char* line = FirstDifference(job, reference);
  if (line == nullptr) return 0;
  ConsoleText(line);
  ConsolePrint("'%s.001'  <-> '%s'\n", job.paths.source_path, job.paths.piece_name);
  return 1;
}

}  // namespace karv
