#include "combine/verify.h"

#include <cstring>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/run_settings.h"
#include "combine/combine_reference.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/stream_size.h"
#include "platform/console.h"
#include "services/file_info.h"

namespace karv {

namespace {

// The line printed for each differing field.
const char* DifferenceLine(HeaderField field) {
  // None leaves the switch and gives nullptr, which VerifyPieceHeader takes as a match, so a new
  // field without a case here would count as matching.
  switch (field) {
    case HeaderField::Attributes:
      return "Combining source files not corespond file's attribute.\t\t\t\n";
    case HeaderField::Time:
      return "Combining source files' time not corespond.\t\t\t\t\n";
    case HeaderField::Date:
      return "Combining souce files not corespond file's date.\t\t\t\n";
    case HeaderField::Size:
      return "Combining source files' size not corespond.\t\t\t\n";
    case HeaderField::DivideTime:
      return "Combining source files' date&time at dividing not corespond.\t\n";
    case HeaderField::Name:
      return "Combining source files' filename not corespond.\t\n";
    case HeaderField::None:
      break;
  }
  return nullptr;
}

}  // namespace

HeaderField FirstDifferentField(const uint8_t* h, const FileInfo& info,
                                const CombineReference& reference) {
  if (GetHeaderAttributes(h) != info.attributes) return HeaderField::Attributes;
  if (GetHeaderTime(h) != info.time) return HeaderField::Time;
  if (GetHeaderDate(h) != info.date) return HeaderField::Date;
  // The set's one size; its low 32 bits are the field at 0x086. A stream
  // piece other than the last holds its own end instead.
  if (!PieceSizeFitsSet(h, reference.size)) return HeaderField::Size;
  if (GetHeaderDivideTime(h) != reference.divide_time) return HeaderField::DivideTime;
  // A field without its NUL gives 16 characters, which no valid reference
  // has. The long name of the record counts as much as the field: a piece
  // whose record is absent has none.
  char name[kExtensionNameMax + 1];
  GetHeaderName(h, name);
  bool same = std::strcmp(name, reference.field_name) == 0;
  GetDividedFileName(h, name);
  if (!same || std::strcmp(name, reference.name) != 0) return HeaderField::Name;
  return HeaderField::None;
}

int VerifyPieceHeader(const Job& job, const CombineReference& reference) {
  return VerifyPieceHeader(job, job.header, reference);
}

int VerifyPieceHeader(const Job& job, const uint8_t* block, const CombineReference& reference) {
  const HeaderField field = FirstDifferentField(block, job.file_info, reference);
  SayHeaderDifference(job, field);
  return field == HeaderField::None ? 0 : 1;
}

void SayHeaderDifference(const Job& job, HeaderField field) {
  const char* line = DifferenceLine(field);
  if (line == nullptr) return;
  ConsoleText(line);
  // Piece 1 under the name it was found by (BASE.001, BASE.EXE or the name
  // given), against the piece that differs.
  char first[3 * (kTextMax + 1)];
  PieceNameOf(job.paths, PieceFolder::kSource, 1, first, sizeof first);
  ConsolePrint("'%s'  <-> '%s'\n", first, job.paths.piece_name);
}

}  // namespace karv
