#include "combine/repair.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "combine/left_temporaries.h"
#include "combine/piece_set_check.h"
#include "combine/piece_write_back.h"
#include "combine/repair_state.h"
#include "combine/set_margin.h"
#include "combine/set_report.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/piece_number.h"
#include "pieceset/place_record.h"
#include "pieceset/recovery_record.h"
#include "pieceset/stream_size.h"
#include "platform/console.h"
#include "services/vodarn.h"

namespace karv {
namespace {

// Bytes moved from the work file into a piece at a time.
constexpr uint32_t kWriteBlock = 1u << 20;

// Takes the test's verdict on each piece into the run; false when the
// records do not describe the set the table gives.
bool TakeReport(const SetReport& report, RepairRun* run) {
  const int n = run->set.recovery_count;
  // The test's groups: the table's, or the divide's for the data pieces.
  const int groups = report.recovery_groups;
  const int count = n * groups;
  if (static_cast<int>(report.recovery_pieces.size()) != count) return false;
  run->data_pieces = static_cast<int>(report.pieces.size());
  if (run->data_pieces < 1 || run->data_pieces > kRecoverySetPiecesMax) return false;
  if (run->set.have_table && run->set.table.data_pieces != run->data_pieces) return false;
  for (int i = 0; i < run->data_pieces; ++i) {
    const PieceState& state = report.pieces[static_cast<size_t>(i)];
    if (state.place != i + 1) return false;
    run->data_names[i] = state.name;
    run->data_lost[i] = state.condition != PieceCondition::Ok;
    if (run->data_lost[i]) run->lost_data[run->lost_data_count++] = i;
  }
  for (int r = 1; r <= count; ++r) {
    const PieceState& state = report.recovery_pieces[static_cast<size_t>(r - 1)];
    run->recovery_names[r] = state.name;
    run->recovery_lost[r] = state.condition != PieceCondition::Ok;
    if (run->recovery_lost[r]) run->lost_recovery[run->lost_recovery_count++] = r;
  }
  // Each group rebuilds its own: none may have lost more than its N.
  return WorstGroupLoss(run->data_pieces, n, groups, run->data_lost, run->recovery_lost) <= n;
}

constexpr char kWriteFailure[] = "Failure on writing repaired piece.";

// Writes piece `name` anew from its head and length bytes of the work file
// at `from`, with its line.
bool WriteBack(const RepairRun& run, const char* name, const uint8_t* head, uint32_t head_bytes,
               uint64_t from, uint64_t length, uint8_t* buffer) {
  if (!WritePieceBack(*run.files, name, head, head_bytes, run.work, from, length, buffer,
                      kWriteBlock, kWriteFailure)) {
    return false;
  }
  ConsolePrint("Repaired '%s'.\n", name);
  return true;
}

// Writes every rebuilt piece back, data pieces first; the count written
// into *written.
bool WriteRebuilt(const RepairRun& run, int* written) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kWriteBlock]);
  if (!buffer) return RepairNoMemory();
  const RecoveryTable& table = run.set.table;
  std::unique_ptr<uint8_t[]> room(new (std::nothrow)
                                      uint8_t[kPieceHeaderSize + kRecoveryTableBufferBytes]);
  if (!room) return RepairNoMemory();
  uint8_t* head = room.get();
  for (int m = 0; m < run.lost_data_count; ++m) {
    const int i = run.lost_data[m];
    std::memcpy(head, run.set.block, kPieceHeaderSize);
    // The last data piece is marked as the divide marks it.
    SetHeaderPieceNumber(head, DataPieceNumber(i + 1, i + 1 == table.data_pieces));
    SetExtensionDataCrc(head, table.crcs[i]);
    SetPlaceDataOffset(head, DataOffsetOf(table, i + 1));
    // A stream set's piece holds its own end.
    if (IsStreamPiece(head)) SetHeaderSize64(head, DataOffsetOf(table, i + 1) + table.lengths[i]);
    if (!WriteBack(run, run.data_names[i], head, kPieceHeaderSize, RepairSlotOffset(run, m),
                   table.lengths[i], buffer.get())) {
      return false;
    }
    ++*written;
  }
  // Each rebuilt recovery piece's table starts as a copy of the set's, made
  // again in the one room taken for them all.
  std::unique_ptr<RecoveryTable> own_room;
  if (run.lost_recovery_count != 0) {
    own_room.reset(new (std::nothrow) RecoveryTable(table));
    if (!own_room) return RepairNoMemory();
  }
  for (int q = 0; q < run.lost_recovery_count; ++q) {
    const int number = run.lost_recovery[q];
    RecoveryTable& own = *own_room;
    own = table;
    const size_t table_bytes = MakeRebuiltRecoveryHead(run, number, &own, head);
    if (table_bytes == 0) {
      ConsolePrint("%s '%s'\n", kWriteFailure, run.recovery_names[number]);
      return false;
    }
    if (!WriteBack(run, run.recovery_names[number], head,
                   static_cast<uint32_t>(kPieceHeaderSize + table_bytes),
                   RepairSlotOffset(run, run.lost_data_count + q), table.shard_length,
                   buffer.get())) {
      return false;
    }
    ++*written;
  }
  return true;
}

}  // namespace

bool RepairNoMemory() {
  ConsolePrint("Not enough memory to repair the set.\n");
  return false;
}

// Without a recovery piece left, the table is the data pieces' own: their
// lengths now, their CRCs from the rebuild's pass. Every data piece is then
// whole, or the test would not have called the set repairable.
bool MakeTableFromData(const SetReport& report, RepairRun* run) {
  RecoveryTable& t = run->set.table;
  t = RecoveryTable();
  t.recovery_count = static_cast<uint8_t>(run->set.recovery_count);
  t.data_pieces = static_cast<uint16_t>(run->data_pieces);
  t.groups = static_cast<uint8_t>(RecoveryGroupsFor(run->data_pieces, run->set.recovery_count));
  t.number = 1;  // each piece's own is set as it is written
  for (int i = 0; i < run->data_pieces; ++i) {
    t.lengths[i] = report.pieces[static_cast<size_t>(i)].data_bytes;
    if (t.lengths[i] > t.shard_length) t.shard_length = t.lengths[i];
  }
  run->table_made = true;
  return run->lost_data_count == 0 && CheckRecoveryTable(t) == RecoveryStatus::kOk;
}

int RepairPieceSet(const Job& job, const char* first_piece) {
  SetReport report;
  std::unique_ptr<RepairRun> run(new (std::nothrow) RepairRun);
  if (!run) {
    RepairNoMemory();
    return 1;
  }
  run->files = &job.files;
  const int code = TestPieceSet(job, first_piece, &report, &run->set);
  if (!report.has_file) return code;
  SayLeftTemporaries(report, job.paths, 0);
  if (run->set.recovery_count == 0) {
    if (code != 0) ConsolePrint("The set has no recovery pieces: it cannot be repaired.\n");
    return code;
  }
  // Intact, or too many lost (or a prompt given up): nothing to write.
  if (code != 2) return code;
  if (run->set.removable) {
    ConsolePrint("Refused repairing on a removable drive: copy the set to a fixed drive first.\n");
    return 1;
  }
  if (!TakeReport(report, run.get()) ||
      (!run->set.have_table && !MakeTableFromData(report, run.get()))) {
    ConsolePrint("The lost pieces cannot be rebuilt from the pieces left.\n");
    return 1;
  }
  run->work = run->files->OpenScratch();
  if (run->work == 0) {
    ConsolePrint("Failure on writing the repair's work file.\n");
    return 1;
  }
  const bool rebuilt = RebuildIntoWork(run.get());
  int written = 0;
  const bool done = rebuilt && WriteRebuilt(*run, &written);
  run->files->Close(run->work);
  if (!done) return 1;
  ConsolePrint("Set repaired: %d of its pieces %s written again.\n", written,
               written == 1 ? "is" : "are");
  // Whole again: every recovery piece is there to stand for a loss.
  ConsolePrint("%s\n", SurvivableLossesLine(SurvivableLosses(run->set.recovery_count, 0)).c_str());
  return 0;
}

}  // namespace karv
