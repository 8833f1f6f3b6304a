#include "combine/dos_first_piece.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "combine/first_piece.h"
#include "combine/recovery_set.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/dos_codes.h"
#include "services/find_entry.h"

namespace karv {

namespace {

// A divide without DOS names takes the file's own name up to its first dot
// as the base; with them, the DOS base of that name. Only where the two
// differ does the base tell the naming.
bool BaseIsDosOnly(const char* base_name, const uint8_t* set_block) {
  char own[kExtensionNameMax + kHeaderNameSize + 2];
  GetDividedFileName(set_block, own);
  if (own[0] == '\0') return false;
  char dos[kTextMax + 1];
  DosPieceBase(own, dos, sizeof dos);
  char* dot = std::strchr(own + 1, '.');
  if (dot != nullptr) *dot = '\0';
  return std::strcmp(base_name, dos) == 0 && std::strcmp(base_name, own) != 0;
}

}  // namespace

bool NameDosFirstPiece(const Vodarn& files, JobPaths& paths, const uint8_t* set_block) {
  if (paths.first_suffix[0] != '\0') return false;
  char one[3 * (kTextMax + 1)];
  char exe[3 * (kTextMax + 1)];
  std::snprintf(one, sizeof one, "%s%s.001", paths.source_dir, paths.base_name);
  const int n = std::snprintf(exe, sizeof exe, "%s%s.EXE", paths.source_dir, paths.base_name);
  if (n > kTextMax || EntryExists(one)) return false;
  bool dos = false;
  if (EntryExists(exe)) {
    // Another divide's first piece under the name is not taken for this set.
    uint8_t block[kPieceHeaderSize];
    dos = IsFirstPieceFile(files, exe, block) && SameSetBlock(block, set_block);
  } else {
    dos = BaseIsDosOnly(paths.base_name, set_block);
  }
  if (!dos) return false;
  std::snprintf(paths.first_suffix, sizeof paths.first_suffix, ".EXE");
  if (paths.piece_counter <= 1) std::memcpy(paths.piece_name, exe, static_cast<size_t>(n) + 1);
  return true;
}

void ProbeDosFirstPiece(const Vodarn& files, const FirstPieceProbe* probe) {
  if (probe == nullptr || probe->paths->piece_counter > 1) return;
  if (!NameDosFirstPiece(files, *probe->paths, probe->set_block)) return;
  if (probe->name != probe->paths->piece_name) {
    std::snprintf(probe->name, probe->size, "%s", probe->paths->piece_name);
  }
}

void ProbeDosFirstPiece(const Vodarn& files, JobPaths& paths, const uint8_t* set_block) {
  const FirstPieceProbe probe{&paths, set_block, paths.piece_name, sizeof paths.piece_name};
  ProbeDosFirstPiece(files, &probe);
}

}  // namespace karv
