#include "combine/combine_reference.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/text_columns.h"
#include "services/file_info.h"

namespace karv {

CombineReference g_combine_reference;
Handle g_combine_piece;

uint16_t ReadPieceHeader(uint32_t* bytes_read) {
  uint32_t n = VodarnRead(g_piece_header, 1, kPieceHeaderSize, g_combine_piece);
  if (bytes_read != nullptr) *bytes_read = n;
  if (n == 0) return 1;
  return GetHeaderPieceNumber(g_piece_header);
}

namespace {

const char* PlainNameProblem(const char* name) {
  if (name[0] == '\0') return "is empty";
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return "is \".\" or \"..\"";
  if (std::strpbrk(name, "/\\:") != nullptr) return "contains \"/\", \"\\\" or \":\"";
  if (HasControlByte(name)) return "contains a control character";
  return nullptr;
}

}  // namespace

const char* HeaderNameProblem(const uint8_t* block) {
  char name[kExtensionNameMax + 1];
  size_t n = GetHeaderName(block, name);
  if (n >= kHeaderNameSize) return "has no end within 16 bytes";
  const char* problem = PlainNameProblem(name);
  if (problem != nullptr) return problem;
  GetDividedFileName(block, name);
  return PlainNameProblem(name);
}

void TakeReferenceValues() {
  const char* problem = HeaderNameProblem(g_piece_header);
  if (problem != nullptr) {
    ConsolePrint("Refused combining source file '%s': the file name in its header %s.\n",
                 g_job_paths.piece_name, problem);
    ExitProgram(1);
  }
  g_file_info.attributes = GetHeaderAttributes(g_piece_header);
  g_file_info.time = GetHeaderTime(g_piece_header);
  g_file_info.date = GetHeaderDate(g_piece_header);
  g_file_info.size = GetHeaderSize(g_piece_header);
  g_combine_reference.size = GetHeaderSize64(g_piece_header);
  g_combine_reference.divide_time = GetHeaderDivideTime(g_piece_header);
  GetHeaderName(g_piece_header, g_combine_reference.field_name);
  GetDividedFileName(g_piece_header, g_combine_reference.name);

  char output[2 * (kTextMax + 1)];
  int n = std::snprintf(output, sizeof output, "%s%s", g_job_paths.target_path,
                        g_combine_reference.name);
  if (n > kTextMax) RefuseLongText("output path", output);
  std::memcpy(g_job_paths.source_path, output, static_cast<size_t>(n) + 1);
}

}  // namespace karv
