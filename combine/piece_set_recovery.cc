#include "combine/piece_set_recovery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "combine/combine_reference.h"
#include "combine/piece_reader.h"
#include "combine/rebuild_state.h"
#include "combine/recovery_set.h"
#include "combine/set_report.h"
#include "combine/set_start.h"
#include "combine/verify.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "services/find_entry.h"

namespace karv {

namespace {

// The piece is in condition, for the reason why.
void Mark(PieceState& state, PieceCondition condition, const char* why) {
  state.condition = condition;
  state.why = why;
}

// Prints the "No set:" line of file and keeps it in the report, if any.
void SayNoSet(SetReport* report, const char* file, const std::string& reason) {
  ConsolePrint("No set: '%s' %s.\n", file, reason.c_str());
  if (report == nullptr) return;
  report->verdict = "no set";
  report->verdict_line = std::string("No set: '") + file + "' " + reason + ".";
  report->no_set_file = file;
  report->no_set_reason = reason;
}

}  // namespace

namespace {

// Whether path is one of the names the set's pieces go by: a file there
// that is no piece is then a piece lost, judged in its turn.
bool NamesPieceOfSet(const JobPaths& paths, const char* path) {
  char name[3 * (kTextMax + 1)];
  for (int number = 1; number <= static_cast<int>(kMaxPieces); ++number) {
    PieceNameOf(paths, PieceFolder::kSource, number, name, sizeof name);
    if (std::strcmp(name, path) == 0) return true;
  }
  for (int number = 1; number <= kRecoveryIndexMax; ++number) {
    RecoveryPieceNameOf(paths, PieceFolder::kSource, number, name, sizeof name);
    if (std::strcmp(name, path) == 0) return true;
  }
  return false;
}

}  // namespace

bool StartPieceSet(const Job& job, const char* first_piece, SetStart* start, SetView* view,
                   MediumWatch* watch, SetReport* report) {
  if (PrepareSetPaths(job.paths, first_piece) != 0) return false;
  if (watch != nullptr) WatchMedium(watch, job.paths.source_dir);
  *start = SetStart{true, 0};
  char why[96];
  // A file given that is there but no piece at all, and no piece of the
  // set by its name, is said to be so, not passed over for the set's names.
  if (ReadHeaderOfFile(job.files, job.paths.source_path, job.header, &start->header_bytes) &&
      !IsPieceHeader(job.header, start->header_bytes, why, sizeof why) &&
      !NamesPieceOfSet(job.paths, job.paths.source_path)) {
    SayNoSet(report, job.paths.source_path, std::string("is no piece: it ") + why);
    return false;
  }
  StartPiece piece;
  if (!OpenSetStart(job, &piece)) {
    // A recovery piece given is the first file looked for.
    SayNoSet(report,
             RecoveryNumberOfName(job.paths.source_path) != 0 ? job.paths.source_path
                                                              : job.paths.piece_name,
             "cannot be opened");
    return false;
  }
  job.files.Close(piece.handle);
  start->header_bytes = piece.block_bytes;
  std::memcpy(job.header, piece.block, kPieceHeaderSize);
  start->first_is_reference = std::strcmp(piece.name, job.paths.piece_name) == 0;
  const bool whole = SettleSetView(job, piece, view);
  // The set's block is the start piece's unless other pieces outvoted it.
  const bool own = std::memcmp(view->block, piece.block, kPieceHeaderSize) == 0;
  if (!IsSetBlock(view->block, whole ? kPieceHeaderSize : piece.block_bytes, why, sizeof why)) {
    SayNoSet(report, own ? piece.name : job.paths.piece_name,
             std::string("is no piece: it ") + why);
    return false;
  }
  FillReferenceValues(view->block, &job.file_info, &view->reference);
  return true;
}

bool FindSetTable(const Vodarn& files, const JobPaths& paths, const uint8_t* set_block, int count,
                  RecoveryTable* table) {
  char name[3 * (kTextMax + 1)];
  // Past the first group's: a long set may have lost all of those.
  const int indexes = RecoveryIndexLimit(count);
  for (int r = 1; r <= indexes; ++r) {
    if (RecoveryPieceNameOf(paths, PieceFolder::kSource, r, name, sizeof name) > kTextMax) {
      return false;
    }
    const Handle h = files.Open(name, "rb");
    if (h == 0) continue;
    const bool ok = ReadRecoveryPiece(files, h, set_block, r, nullptr, table);
    files.Close(h);
    if (ok) return true;
  }
  return false;
}

PieceOpen OpenRecoverySetPiece(const Vodarn& files, const char* name, bool removable, Handle* piece,
                               const MediumWatch* watch, const FirstPieceProbe* probe) {
  for (;;) {
    ProbeDosFirstPiece(files, probe);
    *piece = files.Open(name, "rb");
    if (*piece != 0) return PieceOpen::Opened;
    if (!removable) return PieceOpen::Missing;
    ConsolePrint("There is no combining source file. '%s'\t\t\t\n", name);
    // Asked again until a watched mount point is back: nothing is read from
    // a bare mount folder on the host's own disk.
    const MediaAnswer answer = AskForMedium(watch, nullptr);
    if (answer == MediaAnswer::kSkip) return PieceOpen::Missing;
    if (answer == MediaAnswer::kAbort) return PieceOpen::GivenUp;
    BlankMediaPrompt(true);  // the piece's line may be shorter than the prompt's first
  }
}

PieceOpen JudgeRecoveryPiece(const Job& job, const uint8_t* set_block,
                             const CombineReference& reference, bool removable, int number,
                             RecoveryTable* table, bool* have_table, uint8_t* buffer, uint32_t size,
                             PieceState* out, const MediumWatch* watch) {
  PieceState& state = *out;
  state = PieceState();
  state.place = number;
  state.recovery = true;
  RecoveryPieceNameOf(job.paths, PieceFolder::kSource, number, state.name, sizeof state.name);
  Handle piece = 0;
  const PieceOpen open = OpenRecoverySetPiece(job.files, state.name, removable, &piece, watch);
  FindData entry;
  const bool listed = FindExactEntry(state.name, dos_attr::kAnyFile, &entry) == 0;
  if (open != PieceOpen::Opened) {
    state.condition =
        listed && open == PieceOpen::Missing ? PieceCondition::Unreadable : PieceCondition::Missing;
    state.why = "it cannot be opened";
  } else {
    if (listed && entry.size64 > kPieceHeaderSize)
      state.data_bytes = entry.size64 - kPieceHeaderSize;
    // A look at the header that leaves the piece at its start.
    state.has_header = job.files.ReadAt(job.header, kPieceHeaderSize, 0, piece) == kPieceHeaderSize;
    if (state.has_header) state.number = GetHeaderPieceNumber(job.header);
    RecoveryTable found;
    const RecoveryFit fit = FitRecoveryPiece(job.files, piece, set_block, number,
                                             *have_table ? table : nullptr, &found);
    switch (fit) {
      case RecoveryFit::kOk:
        break;
      case RecoveryFit::kShort:
        Mark(state, PieceCondition::Damaged, "it is shorter than a header block");
        break;
      case RecoveryFit::kNotRecovery:
      case RecoveryFit::kWrongNumber:
        state.condition = PieceCondition::OutOfPlace;
        break;
      case RecoveryFit::kOtherSet:
        state.condition = PieceCondition::OtherSet;
        state.field = FirstDifferentField(job.header, job.file_info, reference);
        break;
      case RecoveryFit::kBadTable:
        Mark(state, PieceCondition::Damaged, "its recovery table is damaged");
        break;
      case RecoveryFit::kOtherTable:
        Mark(state, PieceCondition::OtherSet, "recovery table differs");
        break;
    }
    if (fit == RecoveryFit::kOk) {
      if (!*have_table) *table = found;
      *have_table = true;
      switch (CheckRecoveryParity(job.files, piece, found, buffer, size)) {
        case ParityCheck::kOk:
          break;
        case ParityCheck::kCutShort:
          Mark(state, PieceCondition::Damaged, "its parity is cut short");
          break;
        case ParityCheck::kCrcDiffers:
          Mark(state, PieceCondition::Damaged, "its parity CRC-32 differs");
          break;
      }
    }
    job.files.Close(piece);
  }
  return open;
}

void RecoveryPiecesWords(int count, char out[32]) {
  // Even the longest int fits: 11 characters, 16 of text and the ending null make 28. Zero takes
  // the plural.
  std::snprintf(out, 32, "%d recovery piece%s", count, count == 1 ? "" : "s");
}

}  // namespace karv
