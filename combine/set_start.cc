#include "combine/set_start.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "combine/dos_first_piece.h"
#include "combine/first_piece.h"
#include "combine/piece_reader.h"
#include "combine/recovery_set.h"
#include "pieceset/piece_header.h"
#include "platform/dos_codes.h"
#include "services/find_entry.h"

namespace karv {

namespace {

// A set named for DOS has no BASE.001: its first piece is BASE.EXE. Taken
// only where BASE.001 is not there at all, so that an ordinary set is read
// as it always was.
bool AdoptDosFirstPiece(JobPaths& paths) {
  if (paths.first_suffix[0] != '\0') return false;
  FindData entry;
  if (FindExactEntry(paths.piece_name, dos_attr::kAnyFile, &entry) == 0) return false;
  char exe[3 * (kTextMax + 1)];
  const int n = std::snprintf(exe, sizeof exe, "%s%s.EXE", paths.source_dir, paths.base_name);
  if (n > kTextMax) return false;
  uint8_t block[kPieceHeaderSize];
  if (!IsFirstPieceFile(exe, block)) return false;
  // A later or a recovery piece given names its own divide: another set's
  // first piece under the same name is not taken for it.
  uint8_t given[kPieceHeaderSize];
  uint32_t given_bytes = 0;
  char why[96];
  if (ReadHeaderOfFile(paths.source_path, given, &given_bytes) &&
      IsPieceHeader(given, given_bytes, why, sizeof why) && !SameSetBlock(block, given)) {
    return false;
  }
  std::snprintf(paths.first_suffix, sizeof paths.first_suffix, ".EXE");
  std::memcpy(paths.piece_name, exe, static_cast<size_t>(n) + 1);
  return true;
}

}  // namespace

Handle OpenSetStart(const Job& job, char* opened, size_t size) {
  // A first piece given under its own name (BASE.EXE) is piece 1.
  if (!AdoptGivenFirstPiece(job.paths)) AdoptDosFirstPiece(job.paths);
  // A set whose first piece is lost takes its values from a recovery piece.
  const Handle reference = OpenReferencePiece(job, opened, size);
  // Its block then says whether piece 1, not in the drive, is BASE.EXE.
  uint8_t block[kPieceHeaderSize];
  if (reference != 0 && job.paths.first_suffix[0] == '\0' &&
      VodarnReadAt(block, kPieceHeaderSize, 0, reference) == kPieceHeaderSize) {
    NameDosFirstPiece(job.paths, block);
  }
  return reference;
}

}  // namespace karv
