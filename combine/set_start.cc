#include "combine/set_start.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/recovery_piece_name.h"
#include "combine/combine_reference.h"
#include "combine/dos_first_piece.h"
#include "combine/first_piece.h"
#include "combine/piece_reader.h"
#include "combine/recovery_set.h"
#include "combine/set_header_choice.h"
#include "combine/stream_set.h"
#include "pieceset/piece_header.h"
#include "platform/dos_codes.h"
#include "services/drive_services.h"
#include "services/find_entry.h"

namespace karv {

namespace {

// A set named for DOS has no BASE.001: its first piece is BASE.EXE. Taken
// only where BASE.001 is not there at all, so that an ordinary set is read
// as it always was.
bool AdoptDosFirstPiece(const Vodarn& files, JobPaths& paths, uint8_t* block, Handle* keep) {
  if (paths.first_suffix[0] != '\0') return false;
  FindData entry;
  if (FindExactEntry(paths.piece_name, dos_attr::kAnyFile, &entry) == 0) return false;
  char exe[3 * (kTextMax + 1)];
  const int n = std::snprintf(exe, sizeof exe, "%s%s.EXE", paths.source_dir, paths.base_name);
  if (n > kTextMax) return false;
  Handle piece = 0;
  if (!IsFirstPieceFile(files, exe, block, &piece)) return false;
  // A later or a recovery piece given names its own divide: another set's
  // first piece under the same name is not taken for it.
  uint8_t given[kPieceHeaderSize];
  uint32_t given_bytes = 0;
  char why[96];
  if (ReadHeaderOfFile(files, paths.source_path, given, &given_bytes) &&
      IsPieceHeader(given, given_bytes, why, sizeof why) && !SameSetBlock(block, given)) {
    files.Close(piece);
    return false;
  }
  std::snprintf(paths.first_suffix, sizeof paths.first_suffix, ".EXE");
  std::memcpy(paths.piece_name, exe, static_cast<size_t>(n) + 1);
  *keep = piece;
  return true;
}

}  // namespace

bool OpenSetStart(const Job& job, StartPiece* start) {
  *start = StartPiece();
  JobPaths& paths = job.paths;
  // A first piece given under its own name (BASE.EXE) is piece 1. Found so,
  // it stays open past the header just read.
  Handle kept = 0;
  if (!AdoptGivenFirstPiece(job.files, paths, start->block, &kept)) {
    AdoptDosFirstPiece(job.files, paths, start->block, &kept);
  }
  // A recovery piece given by its name gives the values before piece 1.
  if (kept != 0 && RecoveryNumberOfName(paths.source_path) != 0) {
    job.files.Close(kept);
    kept = 0;
  }
  if (kept != 0) {
    start->handle = kept;
    start->block_bytes = kPieceHeaderSize;
    std::snprintf(start->name, sizeof start->name, "%s", paths.piece_name);
  } else {
    // A set whose first piece is lost takes its values from a recovery piece.
    start->handle = OpenReferencePiece(job, start->name, sizeof start->name);
    if (start->handle == 0) return false;
    ReadPieceHeader(job.files, start->block, start->handle, &start->block_bytes);
  }
  // Its block then says whether piece 1, not in the drive, is BASE.EXE.
  if (paths.first_suffix[0] == '\0' && start->block_bytes == kPieceHeaderSize) {
    NameDosFirstPiece(job.files, paths, start->block);
  }
  return true;
}

bool SettleSetView(const Job& job, const StartPiece& start, SetView* view) {
  const bool whole = ChooseSetHeader(job, start, view->block);
  SettleStreamSize(job, view);
  view->recovery_count = SetRecoveryCount(view->block);
  view->removable = OnRemovableDrive(job.paths.piece_name);
  view->have_table = false;
  view->table = RecoveryTable();
  return whole;
}

}  // namespace karv
