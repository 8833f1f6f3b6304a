/*
 * Reads a piece's header block, judges the names in it, and turns the first piece's block into the
 * values and the output path the combine goes by. TakeReferenceValues checks the names before it
 * stores anything, so a refused header leaves FileInfo, the reference and the output path as they
 * were. Nothing here creates a file.
 */
#include "combine/combine_reference.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/plain_name.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/char_bytes.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/text_columns.h"
#include "services/file_info.h"

namespace karv {

uint16_t ReadPieceHeader(const Vodarn& files, uint8_t* header, Handle piece, uint32_t* bytes_read) {
  // Only an empty read counts as failure. After a short one the number still comes from the block,
  // so a caller that cares must look at bytes_read.
  uint32_t n = files.Read(header, 1, kPieceHeaderSize, piece);
  if (bytes_read != nullptr) *bytes_read = n;
  if (n == 0) return 1;
  return GetHeaderPieceNumber(header);
}

const char* HeaderNameProblem(const uint8_t* block) {
  char name[kExtensionNameMax + 1];
  size_t n = GetHeaderName(block, name);
  // A field without its terminator is refused before its text is judged as a name.
  if (n >= kHeaderNameSize) return "has no end within 16 bytes";
  const char* problem = PlainNameProblem(name);
  if (problem != nullptr) return problem;
  // The long name is a host name: it may hold a ":" the field may not.
  GetDividedFileName(block, name);
  return LongNameProblem(name);
}

void FillReferenceValues(const uint8_t* block, FileInfo* info, CombineReference* reference) {
  info->attributes = GetHeaderAttributes(block);
  info->time = GetHeaderTime(block);
  info->date = GetHeaderDate(block);
  info->size = GetHeaderSize(block);
  info->has_stamp = ReadStampRecord(block, &info->stamp);
  reference->size = GetHeaderSize64(block);
  reference->divide_time = GetHeaderDivideTime(block);
  GetHeaderName(block, reference->field_name);
  GetDividedFileName(block, reference->name);
}

bool TakeReferenceValues(const Job& job, CombineReference* reference) {
  const char* problem = HeaderNameProblem(job.header);
  if (problem != nullptr) {
    ConsolePrint("Refused combining source file '%s': the file name in its header %s.\n",
                 job.paths.piece_name, problem);
    return false;
  }
  FillReferenceValues(job.header, &job.file_info, reference);

  // Room for a full target path and a full name together, so a text too long for the output path
  // can still be shown whole in the refusal.
  char output[2 * (kTextMax + 1)];
  // Standard output is named as the user gave it; --name names the file in
  // the target in place of the set's name.
  const char* name = job.extras.file_name[0] != '\0' ? job.extras.file_name : reference->name;
  int n = job.extras.to_standard_output
              ? std::snprintf(output, sizeof output, "-")
              : std::snprintf(output, sizeof output, "%s%s", job.paths.target_path, name);
  if (n > kTextMax) {
    LongTextRefusal("output path", output);
    return false;
  }
  // n is at most kTextMax here; the extra byte is the terminator.
  std::memcpy(job.paths.output_path, output, static_cast<size_t>(n) + 1);
  return true;
}

}  // namespace karv
