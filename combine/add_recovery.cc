#include "combine/add_recovery.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/recovery_piece_name.h"
#include "combine/left_temporaries.h"
#include "combine/piece_reader.h"
#include "combine/piece_set_check.h"
#include "combine/piece_write_back.h"
#include "combine/recovery_set.h"
#include "combine/repair_state.h"
#include "combine/set_margin.h"
#include "combine/set_report.h"
#include "combine/uncounted_piece.h"
#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "platform/console.h"
#include "services/drive_services.h"
#include "services/file_info.h"

namespace karv {
namespace {

// Bytes copied into a piece at a time.
constexpr uint32_t kWriteBlock = 1u << 20;

// A repair's run with every recovery piece to be made, and their names.
struct AddRun {
  RepairRun repair;
  std::string recovery_names[kRecoveryIndexMax + 1];
};

bool Refused(const char* why) {
  ConsolePrint("Refused adding recovery pieces: %s.\n", why);
  return false;
}

// The record of block counts `count` recovery pieces, the records after it
// kept. False when the block has no record to count them in.
bool CountRecoveryPieces(uint8_t* block, int count) {
  return SetExtensionRecoveryCount(block, static_cast<uint8_t>(count));
}

// What the test found, checked for an addition; false after the refusal.
bool Addable(const SetReport& report, const SetView& view, int count) {
  if (view.recovery_count != 0) return Refused("the set has recovery pieces already");
  if (view.removable) {
    ConsolePrint(
        "Refused adding recovery pieces on a removable drive: copy the set to a fixed drive "
        "first.\n");
    return false;
  }
  uint8_t block[kPieceHeaderSize];
  std::memcpy(block, view.block, sizeof block);
  if (!CountRecoveryPieces(block, count)) {
    return Refused("the set's header has no extension record to count them in");
  }
  // A set longer than one group's 255 shards gets groups, as a divide gives it.
  const int pieces = static_cast<int>(report.pieces.size());
  const uint64_t shard_max = RecoveryShardMaxOf(RecoveryGroupsFor(pieces, count));
  for (const PieceState& piece : report.pieces) {
    if (piece.data_bytes > shard_max) {
      ConsolePrint(
          "Refused adding recovery pieces: a piece holds more than the %llu bytes a recovery "
          "piece can.\n",
          static_cast<unsigned long long>(shard_max));
      return false;
    }
  }
  return true;
}

// Sets the run up from the test's records: every data piece whole, every
// recovery piece to be made.
void TakeSet(const Job& job, const SetReport& report, const SetView& view, int count, AddRun* add) {
  RepairRun& run = add->repair;
  run.files = &job.files;
  run.set = view;
  run.set.recovery_count = count;
  run.set.have_table = false;
  CountRecoveryPieces(run.set.block, count);
  run.data_pieces = static_cast<int>(report.pieces.size());
  for (int i = 0; i < run.data_pieces; ++i) {
    run.data_names[i] = report.pieces[static_cast<size_t>(i)].name;
  }
  // Every group's, by their index.
  const int indexes = count * RecoveryGroupsFor(run.data_pieces, count);
  for (int r = 1; r <= indexes; ++r) {
    char name[kTextMax + 1];
    RecoveryPieceNameOf(job.paths, PieceFolder::kSource, r, name, sizeof name);
    add->recovery_names[r] = name;
    run.recovery_names[r] = add->recovery_names[r].c_str();
    run.recovery_lost[r] = true;
    run.lost_recovery[run.lost_recovery_count++] = r;
  }
}

// The permission bits of piece name, which a piece written for it keeps: a
// set of a private file stays private. -1 when they cannot be read.
int PieceMode(const Vodarn& files, const char* name) {
  FileInfo info = FileInfo();
  if (files.ReadFileStamp(name, &info) != 0) return -1;
  return static_cast<int>(info.stamp.mode & 0777);
}

bool SayWritten(const char* name) {
  ConsolePrint("Written '%s'.\n", name);
  return true;
}

// Writes the recovery pieces from the work file, with the first data
// piece's permission bits, as the divide gives every piece the same.
bool WriteRecoveryPieces(const RepairRun& run, uint8_t* buffer) {
  const int mode = PieceMode(*run.files, run.data_names[0]);
  std::unique_ptr<uint8_t[]> room(new (std::nothrow)
                                      uint8_t[kPieceHeaderSize + kRecoveryTableBufferBytes]);
  std::unique_ptr<RecoveryTable> made(new (std::nothrow) RecoveryTable(run.set.table));
  if (!room || !made) {
    ConsolePrint("Not enough memory to add recovery pieces.\n");
    return false;
  }
  uint8_t* head = room.get();
  for (int q = 0; q < run.lost_recovery_count; ++q) {
    const int number = run.lost_recovery[q];
    RecoveryTable& own = *made;
    const size_t table_bytes = MakeRebuiltRecoveryHead(run, number, &own, head);
    const char* name = run.recovery_names[number];
    if (table_bytes == 0 ||
        !WritePieceBack(*run.files, name, head,
                        static_cast<uint32_t>(kPieceHeaderSize + table_bytes), run.work,
                        RepairSlotOffset(run, q), own.shard_length, buffer, kWriteBlock,
                        "Failure on writing recovery piece.", mode)) {
      return false;
    }
    SayWritten(name);
  }
  return true;
}

// Writes data piece i again: its own header block counting the recovery
// pieces, then its data as it is.
bool WriteDataPiece(const RepairRun& run, int i, uint64_t length, uint8_t* buffer) {
  const char* name = run.data_names[i];
  constexpr char kFailure[] = "Failure on writing piece's new header.";
  const Handle piece = run.files->Open(name, "rb");
  uint8_t head[kPieceHeaderSize];
  bool ok = piece != 0 && run.files->ReadAt(head, kPieceHeaderSize, 0, piece) == kPieceHeaderSize &&
            CountRecoveryPieces(head, run.set.recovery_count);
  if (!ok) {
    if (piece != 0) run.files->Close(piece);
    ConsolePrint("Failure on reading combining source file. '%s'\n", name);
    return false;
  }
  ok = WritePieceBack(*run.files, name, head, kPieceHeaderSize, piece, kPieceHeaderSize, length,
                      buffer, kWriteBlock, kFailure, PieceMode(*run.files, name));
  run.files->Close(piece);
  return ok && SayWritten(name);
}

// True when data piece i is the set's as it was before an addition counted
// the recovery pieces: its header block, counting them, the set's for its
// place, its data of the table's length and CRC-32.
bool UncountedPiece(const RepairRun& run, int i, uint8_t* buffer) {
  const RecoveryTable& table = run.set.table;
  const Handle piece = run.files->Open(run.data_names[i], "rb");
  if (piece == 0) return false;
  uint8_t head[kPieceHeaderSize];
  bool ok = run.files->ReadAt(head, kPieceHeaderSize, 0, piece) == kPieceHeaderSize &&
            CountLikeSet(head, run.set.block, head) &&
            DataPieceBelongs(head, run.set.block, i + 1, table.data_pieces);
  uint32_t crc = 0;
  uint64_t at = 0;
  for (uint32_t n = kWriteBlock; ok && n == kWriteBlock; at += n) {
    n = run.files->ReadAt(buffer, kWriteBlock, kPieceHeaderSize + at, piece);
    crc = Crc32Update(crc, buffer, n);
  }
  run.files->Close(piece);
  return ok && at == table.lengths[i] && crc == table.crcs[i];
}

// Whether data piece `name`'s header block counts no recovery pieces.
bool CountsNone(const Vodarn& files, const char* name) {
  uint8_t head[kPieceHeaderSize];
  uint32_t bytes = 0;
  return ReadHeaderOfFile(files, name, head, &bytes) && bytes == kPieceHeaderSize &&
         SetRecoveryCount(head) == 0;
}

// A set an earlier addition of `count` recovery pieces left part way: its
// recovery pieces whole and some data pieces still uncounted, which the test
// takes as the set's or, cut or changed since, not. Those are marked lost in
// run (their names from the report).
bool LeftPartWay(const SetReport& report, const SetView& view, int count, RepairRun* run,
                 uint8_t* buffer) {
  if (view.recovery_count != count || !view.have_table ||
      static_cast<int>(report.pieces.size()) != view.table.data_pieces) {
    return false;
  }
  for (const PieceState& piece : report.recovery_pieces) {
    if (piece.condition != PieceCondition::Ok) return false;
  }
  run->set = view;
  run->data_pieces = view.table.data_pieces;
  for (int i = 0; i < run->data_pieces; ++i) {
    const PieceState& piece = report.pieces[static_cast<size_t>(i)];
    run->data_names[i] = piece.name;
    if (piece.condition == PieceCondition::Ok && !CountsNone(*run->files, piece.name)) continue;
    const bool judged =
        piece.condition == PieceCondition::Ok || piece.condition == PieceCondition::OtherSet;
    if (!judged || !UncountedPiece(*run, i, buffer)) {
      return false;
    }
    run->data_lost[i] = true;
    run->lost_data[run->lost_data_count++] = i;
  }
  return run->lost_data_count > 0;
}

// The bytes the addition writes into the set's folder at most: every
// recovery piece, and beside them one data piece's copy under its
// temporary name until it is renamed over the piece.
uint64_t FolderBytesNeeded(const RepairRun& run) {
  const RecoveryTable& table = run.set.table;
  const int groups = RecoveryGroupsFor(run.data_pieces, run.set.recovery_count);
  const uint64_t recovery_piece =
      kPieceHeaderSize + RecoveryTableBytes(table.data_pieces, groups) + table.shard_length;
  uint64_t longest = 0;
  for (int i = 0; i < run.data_pieces; ++i) {
    if (table.lengths[i] > longest) longest = table.lengths[i];
  }
  return recovery_piece * static_cast<uint64_t>(run.set.recovery_count * groups) +
         kPieceHeaderSize + longest;
}

bool SayTooLittleRoom(const char* where, uint64_t needed, uint64_t free_bytes) {
  ConsolePrint(
      "Refused adding recovery pieces: too little room %s: %llu bytes needed, %llu free.\n", where,
      static_cast<unsigned long long>(needed), static_cast<unsigned long long>(free_bytes));
  return false;
}

// Whether the work file and the pieces have room, asked before anything is
// written: a full folder found part way leaves recovery pieces the set does
// not count yet. A drive that cannot be asked is left to the write's own
// failure line.
bool RoomForAddition(const Job& job, const RepairRun& run) {
  // Every group's rows, at most.
  const int groups = RecoveryGroupsFor(run.data_pieces, run.set.recovery_count);
  const uint64_t work =
      run.set.table.shard_length * static_cast<uint64_t>(run.set.recovery_count * groups);
  uint64_t free_bytes = 0;
  if (job.platform.ScratchSpace(&free_bytes) == 0 && free_bytes < work) {
    return SayTooLittleRoom("in the temporary folder for the addition's work file", work,
                            free_bytes);
  }
  const char* first = run.data_names[0];
  DiskSpace space;
  if (job.platform.QueryDiskSpace(DriveOfPath(first), first, &space) != 0) return true;
  const uint64_t needed = FolderBytesNeeded(run);
  free_bytes = FreeBytes(space);
  if (free_bytes < needed) {
    return SayTooLittleRoom("in the set's folder for the recovery pieces and a data piece's copy",
                            needed, free_bytes);
  }
  return true;
}

// Said when the run ends before the last piece is written: a signal or a
// failure leaves the set half added, which combines but is not finished.
constexpr char kPartWay[] =
    "The recovery pieces are added part way: run the same --add-recovery again to finish.";

// The pieces added are count for each group of the set.
bool SayAdded(const Job& job, int count, int data_pieces) {
  job.platform.SetEarlyEndAdvice(nullptr);
  const int groups = RecoveryGroupsFor(data_pieces, count);
  ConsolePrint("Recovery pieces added: %d, for the set's %d data pieces.\n",
               count * (groups > 1 ? groups : 1), data_pieces);
  ConsolePrint("%s\n", SurvivableLossesLine(SurvivableLosses(count, 0)).c_str());
  return true;
}

}  // namespace

int AddRecoveryPieces(const Job& job, int recovery_count, const char* first_piece) {
  // The command line takes no other count; the run's records hold no more.
  if (recovery_count < 1 || recovery_count > kRecoveryCountMax) {
    Refused("a set has 1 to 99 recovery pieces");
    return 1;
  }
  SetReport report;
  std::unique_ptr<AddRun> add(new (std::nothrow) AddRun);
  if (!add) {
    ConsolePrint("Not enough memory to add recovery pieces.\n");
    return 1;
  }
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kWriteBlock]);
  if (!buffer) {
    ConsolePrint("Not enough memory to add recovery pieces.\n");
    return 1;
  }
  SetView view = SetView();
  const int code = TestPieceSet(job, first_piece, &report, &view);
  if (!report.has_file) return code;
  SayLeftTemporaries(report, job.paths, recovery_count);
  RepairRun& run = add->repair;
  run.files = &job.files;
  if (view.recovery_count != 0 && !view.removable &&
      LeftPartWay(report, view, recovery_count, &run, buffer.get())) {
    ConsolePrint("An earlier addition of the recovery pieces is finished.\n");
    job.platform.SetEarlyEndAdvice(kPartWay);
    for (int m = 0; m < run.lost_data_count; ++m) {
      const int i = run.lost_data[m];
      if (!WriteDataPiece(run, i, run.set.table.lengths[i], buffer.get())) return 1;
    }
    SayAdded(job, recovery_count, run.data_pieces);
    return 0;
  }
  if (view.recovery_count == 0 && code != 0) {
    Refused("not every piece of the set is whole");
    return code;
  }
  if (!Addable(report, view, recovery_count)) return 1;
  TakeSet(job, report, view, recovery_count, add.get());
  if (!MakeTableFromData(report, &run)) {
    Refused("the set's pieces do not make a recovery table");
    return 1;
  }
  if (!RoomForAddition(job, run)) return 1;
  run.work_failure = "Failure on writing the addition's work file.";
  run.work = run.files->OpenScratch();
  if (run.work == 0) {
    ConsolePrint("%s\n", run.work_failure);
    return 1;
  }
  // The recovery pieces first: until the first data piece counts them, the
  // set is the plain set it was, whole, and they are passed over.
  bool done = RebuildIntoWork(&run);
  if (done) job.platform.SetEarlyEndAdvice(kPartWay);
  done = done && WriteRecoveryPieces(run, buffer.get());
  run.files->Close(run.work);
  for (int i = 0; done && i < run.data_pieces; ++i) {
    done = WriteDataPiece(run, i, run.set.table.lengths[i], buffer.get());
  }
  if (!done) return 1;
  SayAdded(job, recovery_count, run.data_pieces);
  return 0;
}

}  // namespace karv
