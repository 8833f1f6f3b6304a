#include "combine/rebuild.h"

#include <cstring>
#include <new>

#include "app/command_line.h"
#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "combine/combine_reference.h"
#include "combine/dos_first_piece.h"
#include "combine/piece_judge.h"
#include "combine/piece_reader.h"
#include "combine/rebuild_state.h"
#include "combine/recovery_set.h"
#include "combine/safe_output.h"
#include "combine/stream_set.h"
#include "pieceset/extension_record.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/drive_services.h"
#include "services/find_entry.h"
#include "services/output_sink.h"
#include "services/piece_copy.h"
#include "services/vodarn.h"
#include "ui/counter_bar.h"

namespace karv {
namespace {

constexpr uint32_t kChunk = 1u << 20;
constexpr int kDataMax = kRecoverySetPiecesMax;

// What a data piece's visit came to.
enum class Visit { kGood, kLost, kDamaged, kNoPiece, kTooMany };

// Where a piece read before the table is known goes: its data lies in a
// work file until the lengths before it are known.
struct Spill {
  Handle file = 0;
  uint64_t end = 0;
  uint64_t at[kRecoverySetPiecesMax] = {};
  bool used[kRecoverySetPiecesMax] = {};
};

// The work file lies in the temporary folder, not beside the output: its
// failures name that folder, never the combined file.
void SayNoWorkFile(bool bar) {
  ConsolePrint("%sNo work file for the rebuild could be made in the temporary folder.\n",
               bar ? "" : "\n");
}
void SayWorkFileFailed(bool newline = true) {
  ConsolePrint("%sFailure on the rebuild's work file in the temporary folder (full?).\n",
               newline ? "\n" : "");
}

struct DataPass {
  RebuildState* st;
  Spill spill;
  uint64_t lengths[kRecoverySetPiecesMax] = {};  // as read, for pieces read
  uint32_t crcs[kRecoverySetPiecesMax] = {};
  bool read[kRecoverySetPiecesMax] = {};
  bool numbered_last[kRecoverySetPiecesMax] = {};  // as read: its header numbers it 999
  // Where a piece read went in the output (not one still in the work file):
  // the one place its record and the table's check go by.
  uint64_t placed_at[kRecoverySetPiecesMax] = {};
  bool offsets_known = true;  // no piece lost yet, or the table known
  uint64_t next_offset = 0;   // the end of the data read, while offsets are known
};

// The set's table from now on: it gives every piece's place and length,
// and a stream set's size.
void AcceptTable(RebuildState* st, const RecoveryTable& table) {
  st->set.table = table;
  st->set.have_table = true;
  TakeTableSize(&st->set);
}

// Takes the table from the first recovery piece that is there and is the
// set's. One that opens but is not the set's is lost, and said so once.
void TryTable(RebuildState* st) {
  if (st->set.have_table) return;
  char name[3 * (kTextMax + 1)];
  for (int r = 1; r <= RecoveryIndexes(*st); ++r) {
    if (st->recovery_lost[r]) continue;
    RecoveryPieceNameOf(st->job->paths, PieceFolder::kSource, r, name, sizeof name);
    Handle h = st->job->files.Open(name, "rb");
    if (h == 0) continue;
    RecoveryTable table;
    const bool ok = ReadRecoveryPiece(st->job->files, h, st->set.block, r, nullptr, &table);
    st->job->files.Close(h);
    if (ok) {
      AcceptTable(st, table);
      // A resume then knows the places without this medium.
      if (st->record != nullptr && st->record->handle != 0)
        RecordTable(st->job->files, st->record, st->set.table);
      return;
    }
    ConsolePrint("Recovery piece does not belong to the set. '%s'\n", name);
    st->recovery_lost[r] = true;
    st->recovery_damaged = true;
  }
}

// The first recovery piece not lost yet, 0 when none is left.
int NextRecoveryPiece(const RebuildState& st) {
  for (int r = 1; r <= RecoveryIndexes(st); ++r) {
    if (!st.recovery_lost[r]) return r;
  }
  return 0;
}

// Asks for the medium of the first recovery piece not lost yet, to learn
// the table: Space counts that one lost. kGood when there is a next try,
// kTooMany when the skip left more lost than the set can rebuild, kNoPiece
// when no recovery piece is left to ask for.
Visit AskForRecoveryMedium(RebuildState* st, bool* abort) {
  const int r = NextRecoveryPiece(*st);
  if (r == 0) return Visit::kNoPiece;
  char name[3 * (kTextMax + 1)];
  RecoveryPieceNameOf(st->job->paths, PieceFolder::kSource, r, name, sizeof name);
  ConsolePrint("There is no combining source file. '%s'\t\t\t\n", name);
  const MediaAnswer answer = AskForMedium(*st);
  if (answer == MediaAnswer::kAbort) {
    *abort = true;
    return Visit::kGood;
  }
  if (answer == MediaAnswer::kSkip) {
    st->recovery_lost[r] = true;
    return WorstGroupLoss(*st) > st->set.recovery_count ? Visit::kTooMany : Visit::kGood;
  }
  BlankMediaPrompt();
  return Visit::kGood;
}

// Data piece number is whole at its place in the output: it goes into the
// record of the pieces, when one is kept.
void RecordPlaced(const RebuildState& st, int number, bool numbered_last, uint64_t at,
                  uint64_t length, uint32_t crc) {
  if (st.record == nullptr || st.record->handle == 0) return;
  RecordPlacedPiece(st.job->files, st.record, st.output,
                    PlacedPiece{number, numbered_last, at, length, crc});
}

// Without the table: the set read so far ends with the piece just read,
// numbered the last or (its size known) bringing the data to end.
bool EndsSetRead(const SetView& set, bool numbered_last, uint64_t end) {
  return numbered_last || (!set.size_open && end >= set.reference.size);
}

void MarkLost(DataPass* pass, int number, bool damaged) {
  RebuildState* st = pass->st;
  MarkPieceLost(st, number, damaged);
  pass->read[number - 1] = false;
  if (!st->set.have_table) pass->offsets_known = false;
}

// Once the table is known: pieces read before must have its lengths and
// CRCs, and those written in the output must lie at its places; losses past
// its last piece were no pieces, and spilled data moves to its place.
bool SettleWithTable(DataPass* pass) {
  RebuildState* st = pass->st;
  const int k = st->set.table.data_pieces;
  for (int i = k + 1; i <= kDataMax; ++i) {
    if (st->lost[i - 1]) --st->lost_count;
    st->lost[i - 1] = false;
    st->damaged[i - 1] = false;
  }
  for (int i = 1; i <= k; ++i) {
    if (!pass->read[i - 1]) continue;
    // Written after the pieces before it: after one of another length it is
    // not at its place, though its own length and CRC be the table's.
    const bool misplaced =
        !pass->spill.used[i - 1] && pass->placed_at[i - 1] != PieceOffset(*st, i);
    if (misplaced || pass->lengths[i - 1] != st->set.table.lengths[i - 1] ||
        (st->check && pass->crcs[i - 1] != st->set.table.crcs[i - 1])) {
      MarkLost(pass, i, true);
      continue;
    }
    if (!pass->spill.used[i - 1]) continue;
    uint64_t done = 0;
    const uint64_t at = PieceOffset(*st, i);
    while (done < pass->lengths[i - 1]) {
      const uint64_t left = pass->lengths[i - 1] - done;
      const uint32_t n = static_cast<uint32_t>(left < kChunk ? left : kChunk);
      if (pass->st->job->files.ReadAt(st->buffer.get(), n, pass->spill.at[i - 1] + done,
                                      pass->spill.file) != n) {
        SayWorkFileFailed();
        return false;
      }
      if (pass->st->job->files.WriteAt(st->buffer.get(), n, at + done, st->output) != n) {
        SayOutputFailed(*st, true);
        return false;
      }
      done += n;
    }
    pass->placed_at[i - 1] = at;
    RecordPlaced(*st, i, pass->numbered_last[i - 1], pass->placed_at[i - 1], pass->lengths[i - 1],
                 pass->crcs[i - 1]);
  }
  pass->offsets_known = true;
  return true;
}

// Opens data piece number, asking for its medium on a removable drive; 0
// when it is lost (or, with the table, not a piece of the set at all).
Handle OpenDataPiece(DataPass* pass, int number, Visit* why, bool* abort) {
  RebuildState* st = pass->st;
  const char* name = st->job->paths.piece_name;
  for (;;) {
    ProbeDosFirstPiece(pass->st->job->files, st->job->paths,
                       st->set.block);  // piece 1 may be BASE.EXE
    Handle h = pass->st->job->files.Open(name, "rb");
    if (h != 0) return h;
    if (st->set.removable && !st->set.have_table) {
      TryTable(st);
      if (st->set.have_table && number > st->set.table.data_pieces) {
        *why = Visit::kNoPiece;
        return 0;
      }
    }
    // The set may have ended with the piece just lost: its table, on the
    // recovery pieces' medium, says so before a piece that never was is
    // asked for.
    if (st->set.removable && !st->set.have_table && number > 1 && st->lost[number - 2] &&
        NextRecoveryPiece(*st) != 0) {
      const Visit v = AskForRecoveryMedium(st, abort);
      if (*abort || v == Visit::kTooMany) {
        *why = v;
        return 0;
      }
      continue;
    }
    ConsolePrint("There is no combining source file. '%s'\t\t\t\n", name);
    *why = Visit::kLost;
    if (!st->set.removable) return 0;
    const MediaAnswer answer = AskForMedium(*st);
    if (answer == MediaAnswer::kSkip) return 0;
    if (answer == MediaAnswer::kAbort) {
      *abort = true;
      return 0;
    }
    BlankMediaPrompt();
  }
}

// Copies one data piece to its place (the output, or the work file while
// the lengths before it are unknown). Returns what it came to.
Visit VisitPiece(DataPass* pass, int number, bool* last, bool* abort, bool* failed) {
  RebuildState* st = pass->st;
  const Job& job = *st->job;
  const char* name = job.paths.piece_name;
  const char* output = job.paths.output_path;
  Visit why = Visit::kLost;
  Handle h = OpenDataPiece(pass, number, &why, abort);
  if (h == 0) return why;
  if (PieceIsOutput(pass->st->job->files, name, output, nullptr)) {
    pass->st->job->files.Close(h);
    ConsolePrint("Refused: the piece '%s' is the file being combined.\n", name);
    *failed = true;
    return Visit::kLost;
  }
  const bool bar = job.settings.counter_bar != 0;
  ConsolePrint("Cmb_source file=%s  ->  Target file   =%s%s", name, output, bar ? "\n" : "\r");
  uint8_t block[kPieceHeaderSize];
  uint32_t got = 0;
  const uint16_t piece_number = ReadPieceHeader(pass->st->job->files, block, h, &got);
  if (got == kPieceHeaderSize) TakePieceEnd(&st->set, block);
  // Where the data before it says this piece's data begins, while that is known.
  const uint64_t expected = st->set.have_table    ? PieceOffset(*st, number)
                            : pass->offsets_known ? pass->next_offset
                                                  : kOffsetUnknown;
  const PieceVerdict header =
      JudgePieceHeader(st->set, job.file_info, number, expected, block, got).verdict;
  if (header == PieceVerdict::kShortHeader || (st->check && header != PieceVerdict::kOk)) {
    pass->st->job->files.Close(h);
    if (bar) ConsolePrint("\n");
    ConsolePrint("Combining source file does not belong to the set. '%s'\n", name);
    return Visit::kDamaged;
  }
  ExtensionRecord record;
  const bool has_crc = ReadExtensionRecord(block, &record) && (record.flags & kExtensionHasDataCrc);

  // Where its data goes, and how much of it the file can hold.
  Handle to = st->output;
  uint64_t at = 0;
  uint64_t room = 0;
  if (st->set.have_table) {
    at = PieceOffset(*st, number);
    room = st->set.table.lengths[number - 1];
  } else if (pass->offsets_known) {
    at = pass->next_offset;
    room = st->set.reference.size - at;
  } else {
    if (pass->spill.file == 0) pass->spill.file = pass->st->job->files.OpenScratch();
    if (pass->spill.file == 0) {
      pass->st->job->files.Close(h);
      SayNoWorkFile(job.settings.counter_bar != 0);
      *failed = true;
      return Visit::kLost;
    }
    to = pass->spill.file;
    at = pass->spill.end;
    room = st->set.reference.size;
  }
  // The bar measures the piece: its table length, else its own data.
  uint64_t piece_all = room;
  FindData entry;
  if (!st->set.have_table && FindExactEntry(name, dos_attr::kAnyFile, &entry) == 0) {
    piece_all = entry.size64 > kPieceHeaderSize ? entry.size64 - kPieceHeaderSize : 0;
  }
  if (bar) ConsolePrint("%s", CounterScaleLine(CounterEngine::Combine));
  // Every byte's CRC is summed: the table's CRC may be asked for without a
  // record's.
  const Vodarn& files = pass->st->job->files;
  PieceData data = PieceData();
  data.files = &files;
  data.piece = h;
  data.sum_crc = true;
  data.check_crc = st->check && has_crc;
  data.want_crc = has_crc ? record.data_crc : 0;
  CopyPlan plan = CopyPlan();
  plan.block = kChunk;
  plan.bar = bar ? BarCadence::kBeforeRead : BarCadence::kNone;
  plan.room = room;
  plan.piece_all = piece_all;
  plan.file_all = st->set.reference.size;
  uint64_t done = 0;
  OutputFile target{to, nullptr, &files};
  const CopyEnd copied =
      CopyPieceData(&data, plan, SinkToFileAt(&target), at, st->buffer.get(), &done);
  pass->st->job->files.Close(h);
  if (bar) ClearCounterBar(CounterEngine::Combine);
  if (copied == CopyEnd::kWriteFailed && to == pass->spill.file) {
    SayWorkFileFailed();
    *failed = true;
    return Visit::kLost;
  }
  if (copied == CopyEnd::kWriteFailed) {
    SayOutputFailed(*st, true);
    *failed = true;
    return Visit::kLost;
  }
  // The data as read, judged as any piece's: its entry is not asked, so it
  // is never cut short; a piece longer than its place is.
  const PieceVerdict read = JudgePieceData(st->set, number, data, st->check);
  if (read == PieceVerdict::kCrcDiffers || read == PieceVerdict::kTableCrc) {
    ConsolePrint("Combining source file's data is damaged (CRC-32 differs). '%s'\n", name);
    return Visit::kDamaged;
  }
  if (copied == CopyEnd::kTooLong || read == PieceVerdict::kLengthDiffers) {
    ConsolePrint("Combining source file's data is damaged (its length differs). '%s'\n", name);
    return Visit::kDamaged;
  }
  const uint32_t crc = data.crc;
  pass->read[number - 1] = true;
  pass->numbered_last[number - 1] = piece_number == kLastPieceNumber;
  pass->lengths[number - 1] = done;
  pass->crcs[number - 1] = crc;
  if (to != pass->spill.file) pass->placed_at[number - 1] = at;
  if (!st->set.have_table && pass->offsets_known) {
    pass->next_offset += done;
    *last = EndsSetRead(st->set, piece_number == kLastPieceNumber, pass->next_offset);
  } else if (to == pass->spill.file) {
    pass->spill.used[number - 1] = true;
    pass->spill.at[number - 1] = at;
    pass->spill.end += done;
    *last = piece_number == kLastPieceNumber;
  }
  return Visit::kGood;
}

// Whether data piece number is whole in the output already: kept by a
// resume against a table that says what this one says of it.
bool KeptInOutput(const RebuildState& st, int number) {
  if (st.kept == nullptr || !st.set.have_table || number > st.set.table.data_pieces) return false;
  const int i = number - 1;
  return st.kept->whole[i] && st.kept->table.lengths[i] == st.set.table.lengths[i] &&
         st.kept->table.crcs[i] == st.set.table.crcs[i];
}

// From removable media before the table is known: data piece number is
// kept by a resume where the data read so far ends at its place. It is
// taken as read; *last as for a piece read.
bool KeptBeforeTable(DataPass* pass, int number, bool* last) {
  const RebuildState& st = *pass->st;
  const int i = number - 1;
  if (st.kept == nullptr || !st.set.removable || st.set.have_table || !pass->offsets_known ||
      !st.kept->whole[i] || DataOffsetOf(st.kept->table, number) != pass->next_offset) {
    return false;
  }
  pass->read[i] = true;
  pass->numbered_last[i] = st.kept->numbered_last[i];
  pass->lengths[i] = st.kept->table.lengths[i];
  pass->crcs[i] = st.kept->table.crcs[i];
  pass->placed_at[i] = pass->next_offset;
  pass->next_offset += pass->lengths[i];
  *last = EndsSetRead(st.set, pass->numbered_last[i], pass->next_offset);
  return true;
}

Outcome DataPassThenRebuild(RebuildState* st, DataPass* pass) {
  if (!st->set.removable) TryTable(st);
  for (int number = 1; number <= kDataMax; ++number) {
    if (st->set.have_table && number > st->set.table.data_pieces) break;
    if (const int code = NamePiece(st, number)) return Failed(code, true);
    if (KeptInOutput(*st, number)) {
      pass->read[number - 1] = true;
      pass->lengths[number - 1] = st->set.table.lengths[number - 1];
      pass->crcs[number - 1] = st->set.table.crcs[number - 1];
      pass->placed_at[number - 1] = PieceOffset(*st, number);
      continue;
    }
    bool kept_last = false;
    if (KeptBeforeTable(pass, number, &kept_last)) {
      if (kept_last) break;
      continue;
    }
    bool last = false;
    bool abort = false;
    bool failed = false;
    const bool had_table = st->set.have_table;
    const Visit v = VisitPiece(pass, number, &last, &abort, &failed);
    if (failed) return Failed(1, true);
    if (abort) return Failed(1, false);
    if (v == Visit::kTooMany) return TooManyLost(*st);
    if (v == Visit::kNoPiece) break;
    if (v == Visit::kLost || v == Visit::kDamaged) MarkLost(pass, number, v == Visit::kDamaged);
    // Written at its place, not held in the work file until the table comes.
    if (v == Visit::kGood && !pass->spill.used[number - 1]) {
      RecordPlaced(*st, number, pass->numbered_last[number - 1], pass->placed_at[number - 1],
                   pass->lengths[number - 1], pass->crcs[number - 1]);
    }
    if (!had_table && st->set.have_table && !SettleWithTable(pass)) return Failed(1, true);
    if (WorstGroupLoss(*st) > st->set.recovery_count) return TooManyLost(*st);
    if (v == Visit::kGood && last && !st->set.have_table) break;
  }
  if (st->lost_count == 0 && pass->offsets_known && !st->set.have_table) {
    // Read as any set: the marked last piece must have brought the size.
    if (pass->next_offset < st->set.reference.size) {
      SayPiecesShort(pass->next_offset, st->set.reference.size, st->job->paths.output_path);
      return Failed(1, false);
    }
    return Done();
  }
  // The lengths come from the table: on removable media the recovery
  // pieces come after the data, so the table may only be at hand now.
  // Each recovery piece is asked for in turn; a skipped one is lost alone.
  while (!st->set.have_table) {
    TryTable(st);
    if (st->set.have_table) break;
    if (!st->set.removable) {
      // The table was looked for in every recovery piece there is: those
      // not said to be another set's are missing.
      const int first = NextRecoveryPiece(*st);
      if (first != 0) {
        char name[3 * (kTextMax + 1)];
        RecoveryPieceNameOf(st->job->paths, PieceFolder::kSource, first, name, sizeof name);
        ConsolePrint("There is no combining source file. '%s'\t\t\t\n", name);
      }
      for (int r = 1; r <= st->set.recovery_count; ++r) st->recovery_lost[r] = true;
      return TooManyLost(*st);
    }
    bool abort = false;
    const Visit v = AskForRecoveryMedium(st, &abort);
    if (abort) return Failed(1, false);
    if (v == Visit::kTooMany || v == Visit::kNoPiece) return TooManyLost(*st);
  }
  if (!pass->offsets_known && !SettleWithTable(pass)) return Failed(1, true);
  if (WorstGroupLoss(*st) > st->set.recovery_count) return TooManyLost(*st);
  if (st->lost_count == 0) return Done();
  const Outcome rebuilt = RebuildLostPieces(st);
  // Rebuilt, they are at their places as any piece read: a resume cut
  // before the output is named needs no recovery piece again.
  for (int i = 1; rebuilt.ok() && i <= st->set.table.data_pieces; ++i) {
    if (st->lost[i - 1]) {
      RecordPlaced(*st, i, i == st->set.table.data_pieces, PieceOffset(*st, i),
                   st->set.table.lengths[i - 1], st->set.table.crcs[i - 1]);
    }
  }
  return rebuilt;
}

// The output's regions once it is the file: each piece read as its data
// was written, a rebuilt one as the table records it; without the table
// every piece was read, in order.
void TakeRegions(const RebuildState& st, const DataPass& pass, OutputCheck* check) {
  const int k = st.set.have_table ? st.set.table.data_pieces : kDataMax;
  for (int i = 0; i < k; ++i) {
    if (pass.read[i]) {
      AddOutputRegion(check, pass.lengths[i], pass.crcs[i]);
    } else if (st.set.have_table) {
      AddOutputRegion(check, st.set.table.lengths[i], st.set.table.crcs[i]);
    }
  }
}

}  // namespace

void SayOutputFailed(const RebuildState& st, bool newline) {
  if (st.output_is_work) {
    SayWorkFileFailed(newline);
    return;
  }
  ConsolePrint("%sFailure on writing combined file. '%s'\n", newline ? "\n" : "",
               st.job->paths.output_path);
}

int NamePiece(RebuildState* st, int number) {
  JobPaths& paths = st->job->paths;
  paths.piece_counter = static_cast<int16_t>(number - 1);
  return NextPieceName(paths, PieceFolder::kSource);
}

uint64_t PieceOffset(const RebuildState& st, int number) {
  return DataOffsetOf(st.set.table, number);
}

namespace {

Outcome RunRebuild(const Job& job, SetView& set, Handle output, bool output_is_work,
                   const MediumWatch* pieces, const MediumWatch* output_medium, OutputCheck* check,
                   const KeptPieces* kept, ResumeState* record) {
  std::unique_ptr<RebuildState> st(new (std::nothrow) RebuildState);
  std::unique_ptr<DataPass> pass(new (std::nothrow) DataPass);
  if (!st || !pass) {
    ConsolePrint("Not enough memory to combine with the recovery pieces.\n");
    return Failed(1, true);
  }
  st->buffer.reset(new (std::nothrow) uint8_t[kChunk]);
  if (!st->buffer) return Failed(1, true);
  st->job = &job;
  st->output = output;
  st->output_is_work = output_is_work;
  st->set = set;
  st->pieces_medium = pieces;
  st->output_medium = output_medium;
  st->check = job.settings.file_info_check != 0;
  st->kept = kept;
  st->record = record;
  // From removable media the table a resume's record gave stands for the
  // recovery piece's medium that gave it.
  if (kept != nullptr && kept->have_table && set.removable && !st->set.have_table)
    AcceptTable(st.get(), kept->table);
  pass->st = st.get();
  Outcome outcome = DataPassThenRebuild(st.get(), pass.get());
  // A stream set's size may have been learnt on the way.
  set.reference.size = st->set.reference.size;
  set.size_open = st->set.size_open;
  if (pass->spill.file != 0) job.files.Close(pass->spill.file);
  if (outcome.ok() && check != nullptr) TakeRegions(*st, *pass, check);
  return outcome;
}

}  // namespace

Outcome CombineWithRecovery(const Job& job, SetView& set, Handle output, const MediumWatch* pieces,
                            const MediumWatch* output_medium, OutputCheck* check,
                            const KeptPieces* kept, ResumeState* record) {
  return RunRebuild(job, set, output, false, pieces, output_medium, check, kept, record);
}

Outcome RebuildIntoWorkFile(const Job& job, SetView& set, Handle work, const MediumWatch* pieces) {
  return RunRebuild(job, set, work, true, pieces, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace karv
