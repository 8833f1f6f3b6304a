#include "divide/recovery_writer.h"

#include <cstring>
#include <new>

#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "base/path_text.h"
#include "divide/piece_command.h"
#include "divide/piece_file.h"
#include "divide/piece_verify.h"
#include "divide/source_change.h"
#include "divide/stream_source.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/error_text.h"
#include "platform/platform.h"
#include "services/create_reason.h"
#include "services/drive_services.h"
#include "services/durable_close.h"
#include "services/medium_watch.h"
#include "services/vodarn.h"

namespace karv {
namespace {

Outcome FailWorkFile() {
  ConsolePrint("\nFailure on the recovery pieces' work file in the temporary folder (full?).\n");
  return Failed(1);
}

// The read-back parity's rows move from the work file through kWorkBuffer
// bytes at a time.
constexpr uint32_t kWorkBuffer = 1u << 20;

Outcome FailReadBack(const Job& job, int piece) {
  char name[3 * (kTextMax + 1)];
  PieceNameOf(job.paths, PieceFolder::kTarget, piece, name, sizeof name);
  ConsolePrint("\nFailure on reading back a data piece for the recovery pieces.  '%s'\n", name);
  return Failed(1);
}

// The source's bytes are no longer the pieces': the parity made from them
// would not rebuild the set.
Outcome FailSourceChanged(const Job& job, RecoveryWriter* w) {
  w->source_changed = true;
  ConsolePrint(
      "\nSource file changed during the divide: the recovery pieces cannot be made.  '%s'\n",
      job.paths.source_path);
  return Failed(1);
}

Outcome FailWrite(const char* name) {
  NotePartialFile(nullptr);  // the line names the piece left behind
  ConsolePrint("\nFailure on writing target file (disk full?).  '%s'\n", name);
  return Failed(1);
}

// Waits for a medium with room for the whole piece: a recovery piece cannot
// be cut. A fixed drive without the room ends the divide, as for data pieces.
Outcome WaitForRoom(const char* target, uint64_t bytes, const MediumWatch* watch) {
  if (!MediumLacksRoomFor(target, bytes)) return Done();
  if (!OnRemovableDrive(target)) {
    ConsolePrint("\nToo short free area on target drive.   \n");
    return Failed(1);
  }
  ConsolePrint("\nThe next recovery piece needs %llu free bytes on one medium.\n",
               static_cast<unsigned long long>(bytes));
  return WaitForMediumWithRoom(target, bytes, watch);
}

// The columns of group `group`'s code, in column order: from the source,
// each piece's byte range of it; else the data pieces open for reading
// into w->data. A set of one group has them open from when each ended; a
// longer one opens each group's in its turn (all at once would pass the
// open files a process may have).
bool OpenGroupColumns(const Job& job, RecoveryWriter* w, int group, ParityColumn* columns,
                      int* unread) {
  const RecoveryTable& t = w->table;
  const int count = PiecesInGroup(t.data_pieces, t.groups, group);
  for (int c = 0; c < count; ++c) {
    const int p = PieceAt(t.groups, group, c);
    columns[c].length = t.lengths[p - 1];
    if (w->from_source) {
      columns[c].file = w->source;
      columns[c].offset = DataOffsetOf(t, p);
      continue;
    }
    columns[c].offset = kPieceHeaderSize;
    if (t.groups > 1) {
      char name[3 * (kTextMax + 1)];
      PieceNameOf(job.paths, PieceFolder::kTarget, p, name, sizeof name);
      w->data[c] = job.files.Open(name, "rb");
      if (w->data[c] == 0) {
        *unread = p;
        return false;
      }
      w->opened = c + 1;
    }
    columns[c].file = w->data[c];
  }
  return true;
}

// What OpenGroupColumns opened for a set of several groups goes again.
void CloseGroupPieces(const Vodarn& files, RecoveryWriter* w) {
  if (w->table.groups == 1 || w->from_source) return;
  for (int j = 0; j < w->opened; ++j) {
    if (w->data[j] != 0) files.Close(w->data[j]);
    w->data[j] = 0;
  }
  w->opened = 0;
}

// Row 0 of the group's parity made from its data pieces (or the source's
// bytes of them) read back, into the piece; the pass puts rows 1 to N - 1
// into the work file, row r at (r - 1) × the shard length, for the pieces
// that follow, and their CRCs are taken here as they go by. From the source
// each column's CRC must be its piece's data CRC: bytes changed in place,
// with the file's date kept, end it as a changed source.
Outcome WriteFirstRow(const Job& job, RecoveryWriter* w, Handle piece, const char* name,
                      uint32_t* crc) {
  // Every group's rows go where the group before's were.
  const int group = w->table.group;
  ParityColumn columns[kRecoveryDataPiecesMax];
  int unread = 0;
  if (!OpenGroupColumns(job, w, group, columns, &unread)) {
    CloseGroupPieces(job.files, w);
    return FailReadBack(job, unread);
  }
  const int count = PiecesInGroup(w->table.data_pieces, w->table.groups, group);
  if (!w->pass) w->pass.reset(new (std::nothrow) ParityPass());
  // Every group's parity is the set's shard long: a group of shorter
  // pieces is zeros past them.
  if (!w->pass || !w->pass->Start(job.files, columns, count, w->count, w->work,
                                  ParityWorkerCount(kParityPassWorkersMax), w->table.shard_length,
                                  w->from_source)) {
    CloseGroupPieces(job.files, w);
    ConsolePrint("\nNo memory for making the recovery pieces.\n");
    return Failed(1);
  }
  for (int r = 0; r < w->count; ++r) w->row_crcs[r] = 0;
  ParityPass::Stripe stripe;
  unread = -1;
  ParityPass::Step step = ParityPass::Step::kEnd;
  Outcome outcome = Done();
  while (outcome.ok() && (step = w->pass->Next(&stripe, &unread)) == ParityPass::Step::kStripe) {
    const uint32_t n = static_cast<uint32_t>(stripe.length);
    for (int r = 0; r < w->count; ++r)
      w->row_crcs[r] = Crc32Update(w->row_crcs[r], stripe.rows[r], n);
    if (job.files.Write(stripe.rows[0], 1, n, piece) != n) outcome = FailWrite(name);
  }
  w->pass->Stop();
  CloseGroupPieces(job.files, w);
  if (!outcome.ok()) return outcome;
  if (step == ParityPass::Step::kUnread && w->from_source) return FailSourceChanged(job, w);
  if (step == ParityPass::Step::kUnread) {
    return FailReadBack(job, PieceAt(w->table.groups, group, unread));
  }
  if (step == ParityPass::Step::kSpillFailed) return FailWorkFile();
  for (int c = 0; c < count && w->from_source; ++c) {
    if (w->pass->ColumnCrc(c) != w->table.crcs[PieceAt(w->table.groups, group, c) - 1]) {
      return FailSourceChanged(job, w);
    }
  }
  *crc = w->row_crcs[0];
  return Done();
}

// Parity row `row`, read from where the read-back pass left it in the work
// file, row r at (r - 1) × the shard length. Read and written a block at a
// time, at the row's own offset: on ext4 the kernel's copy between two
// files (a splice, page by page) took half as long again, on tmpfs as long.
Outcome CopyRow(const Vodarn& files, RecoveryWriter* w, int row, Handle piece, const char* name) {
  const uint64_t length = w->table.shard_length;
  const uint64_t base = static_cast<uint64_t>(row - 1) * length;
  for (uint64_t at = 0; at < length;) {
    const uint64_t left = length - at;
    const uint32_t n = static_cast<uint32_t>(left < kWorkBuffer ? left : kWorkBuffer);
    if (files.ReadAt(w->buffer, n, base + at, w->work) != n) return FailWorkFile();
    if (files.Write(w->buffer, 1, n, piece) != n) return FailWrite(name);
    at += n;
  }
  return Done();
}

// Parity row `row` into the piece: from the running parity, or from where
// the read-back pass left it in the work file (CopyRow), the first time or
// again.
Outcome WriteRow(const Vodarn& files, RecoveryWriter* w, int row, Handle piece, const char* name,
                 uint32_t* crc) {
  const uint64_t length = w->table.shard_length;
  if (w->read_back) {
    // Its CRC stays the pass's: bytes the work file gave wrong read back wrong.
    *crc = w->row_crcs[row];
    return CopyRow(files, w, row, piece, name);
  }
  uint8_t* buffer = w->store.data.get();
  const size_t chunk = w->store.stripe;
  for (uint64_t at = 0; at < length; at += chunk) {
    const uint64_t left = length - at;
    const uint32_t n = static_cast<uint32_t>(left < chunk ? left : chunk);
    if (!ReadParity(w->store, row, at, buffer, n)) return FailWorkFile();
    *crc = Crc32Update(*crc, buffer, n);
    if (files.Write(buffer, 1, n, piece) != n) return FailWrite(name);
  }
  return Done();
}

// Header, table and parity of BASE.Rnn into the open piece. again: a
// second time, over the piece just written, whose line stands.
Outcome WriteOpenPiece(const Job& job, RecoveryWriter* w, Handle piece, const char* name,
                       bool replacing, bool again) {
  RecoveryTable& table = w->table;
  const int number = table.number;
  // A replacing piece's temporary file goes at an early end; the old piece stays.
  if (!replacing) NotePartialFile(name);
  if (!again) {
    ConsolePrint("Div.targetfile =%s  <-  Recovery piece %d/%d\r", name, RecoveryIndexOf(table),
                 w->count * table.groups);
  }

  // Header, the table with a parity CRC still 0, the parity, then the
  // table again with its CRC: the parity is read once.
  uint8_t block[kPieceHeaderSize];
  MakeRecoveryHeader(job.header, table, block);
  std::unique_ptr<uint8_t[]> room(new (std::nothrow) uint8_t[kRecoveryTableBufferBytes]);
  if (!room) return FailWrite(name);
  uint8_t* bytes = room.get();
  const size_t table_bytes = WriteRecoveryTable(table, bytes);
  if (job.files.Write(block, 1, kPieceHeaderSize, piece) != kPieceHeaderSize || table_bytes == 0 ||
      job.files.Write(bytes, 1, static_cast<uint32_t>(table_bytes), piece) != table_bytes) {
    return FailWrite(name);
  }
  uint32_t crc = 0;
  // The first row of the read-back parity is kept nowhere: again, it is made
  // again from the data pieces, as the first time.
  const Outcome parity = w->read_back && number == 1
                             ? WriteFirstRow(job, w, piece, name, &crc)
                             : WriteRow(job.files, w, number - 1, piece, name, &crc);
  if (!parity.ok()) return parity;
  table.parity_crc = crc;
  WriteRecoveryTable(table, bytes);
  if (job.files.WriteAt(bytes, static_cast<uint32_t>(table_bytes), kPieceHeaderSize, piece) !=
      table_bytes) {
    return FailWrite(name);
  }
  return Done();
}

// The piece as written: its header and table as made again from the table,
// then its parity, which has the table's parity CRC.
bool RecoveryPieceReadsBack(const Job& job, const RecoveryTable& table, const char* name) {
  std::unique_ptr<uint8_t[]> room(new (std::nothrow)
                                      uint8_t[kPieceHeaderSize + kRecoveryTableBufferBytes]);
  if (!room) return false;
  uint8_t* head = room.get();
  MakeRecoveryHeader(job.header, table, head);
  const size_t table_bytes = WriteRecoveryTable(table, head + kPieceHeaderSize);
  return PieceReadsBack(job.files, name, head,
                        static_cast<uint32_t>(kPieceHeaderSize + table_bytes), table.shard_length,
                        table.parity_crc);
}

// Writes the piece file of recovery piece (name) and names it; the piece is
// closed whatever happens. again: over the piece just written.
Outcome WritePieceFile(const Job& job, RecoveryWriter* w, const char* name, bool again) {
  RecoveryTable& table = w->table;
  const int index = RecoveryIndexOf(table);
  table.parity_crc = 0;
  // Created as a data piece is: exclusively, a taken name (an older piece,
  // a link put there) replaced through a rename, never followed.
  PieceFile file = PieceFile();
  int error = 0;
  const uint32_t seed = job.platform.Now() + static_cast<uint32_t>(index);
  Handle piece =
      CreatePieceFile(job.files, &file, name, true, PieceModeOf(job.file_info), seed, &error);
  if (piece == 0) {
    ConsolePrint("%sCannot create '%s': %s.\n", again ? "\n" : "", name,
                 CannotCreateReason(job.files, name, error));
    return Failed(1);
  }
  const Outcome written = WriteOpenPiece(job, w, piece, name, file.replacing, again);
  if (!written.ok()) {
    job.files.Close(piece);
    // Parity of bytes that are not the pieces' is no recovery piece.
    if (w->source_changed && !file.replacing) {
      job.files.DeleteFile(name);
      NotePartialFile(nullptr);
    }
    DropPieceFile(&file);
    return written;
  }
  // Written once it still has a name, its close succeeded, and on a
  // removable drive its data and its folder entry are on the medium.
  const FinishResult finished =
      FinishWrittenPiece(job.files, piece, file.work_path, w->flush, file.replacing);
  if (finished == FinishResult::Vanished) {
    NotePartialFile(nullptr);
    DropPieceFile(&file);
    ConsolePrint("\n");
    PrintVanished(name);
    return Failed(1);
  }
  if (finished != FinishResult::Done) {
    DropPieceFile(&file);
    return FailWrite(name);
  }
  const int rc = NamePieceFile(&file, name, w->flush);
  if (rc == kNameNotFlushed) return FailWrite(name);
  if (rc != 0) {
    ConsolePrint("\nCannot replace '%s': %s.\n", name, ErrorText(rc));
    return Failed(1);
  }
  return Done();
}

// Writes recovery piece `number` of group `group` and, with --verify, reads
// it back; one that reads back wrong is written again once, as a data piece
// is, and read back again.
Outcome WriteOne(const Job& job, RecoveryWriter* w, int group, int number) {
  RecoveryTable& table = w->table;
  table.group = static_cast<uint8_t>(group);
  table.number = static_cast<uint8_t>(number);
  table.parity_crc = 0;
  const int index = RecoveryIndexOf(table);
  char name[3 * (kTextMax + 1)];
  if (RecoveryPieceNameOf(job.paths, PieceFolder::kTarget, index, name, sizeof name) > kTextMax) {
    return Failed(LongTextRefusal("piece name", name));
  }
  const Outcome room = WaitForRoom(job.paths.target_path, RecoveryPieceFileSize(table), w->medium);
  if (!room.ok()) return room;
  const Outcome written = WritePieceFile(job, w, name, false);
  if (!written.ok()) return written;
  if (job.extras.verify && !RecoveryPieceReadsBack(job, table, name)) {
    // A medium that takes it wrong twice is not trusted.
    NotePartialFile(name);
    const Outcome again = WritePieceFile(job, w, name, true);
    if (!again.ok()) return again;
    ConsolePrint("\n");
    if (!RecoveryPieceReadsBack(job, table, name)) return FailVerify(name);
    SayWrittenAgain(name);
  }
  NotePartialFile(nullptr);
  PiecesWritten so_far;
  so_far.data = w->pieces;
  so_far.recovery = index;
  return RunPieceCommand(job, name, so_far, false);
}

}  // namespace

namespace {

// Where the parity is made after the data: from the pieces, or from the
// source.
struct ReadBack {
  bool read_back = false;
  bool from_source = false;
};

ReadBack ReadBackOf(const Job& job) {
  // A fixed drive keeps the data pieces to be read back; removable media
  // take them away, and so may a command run for each piece (a piece held
  // open for the read-back would not give its room back either). Then a
  // source file that stays where it is has their bytes still: a stream's
  // are gone once read, and a removable source may leave with a medium.
  const char* source = job.paths.source_path;
  const bool pieces_stay = !OnRemovableDrive(job.paths.target_path) && job.extras.exec == nullptr;
  ReadBack way;
  way.from_source = !pieces_stay && !SourceIsStream(job, source) && !OnRemovableDrive(source);
  way.read_back = pieces_stay || way.from_source;
  return way;
}

}  // namespace

int RecoveryWorkFileRows(const Job& job) {
  const int count = job.extras.recovery;
  if (count == 0) return 0;
  return ReadBackOf(job).read_back ? count - 1 : count;
}

Outcome BeginRecovery(const Job& job, RecoveryWriter* w, const PiecePlan& plan, uint64_t size) {
  w->count = job.extras.recovery;
  w->pieces = 0;
  if (w->count == 0) return Done();
  const ReadBack way = ReadBackOf(job);
  w->from_source = way.from_source;
  w->read_back = way.read_back;
  w->source_changed = false;
  // Read back, a longer set is cut into groups once its count is known; the
  // running parity has one group of 255 - N columns. Sized by free space
  // the count is not known: RecoveryEndPiece stops the divide at the piece
  // that would pass the limit.
  const uint32_t fixed_pieces = static_cast<uint32_t>(PlannedPieces(plan, size));
  if (!w->read_back && fixed_pieces + static_cast<uint32_t>(w->count) > kRecoveryShardsMax) {
    ConsolePrint(
        "Too many pieces for %d recovery pieces: the set would need %u data pieces, and data "
        "and recovery pieces together are at most %u.\n",
        w->count, fixed_pieces, static_cast<unsigned>(kRecoveryShardsMax));
    return Failed(1);
  }
  bool opened = false;
  if (w->read_back) {
    w->work = job.files.OpenScratch();
    w->heap = &job.platform;
    w->buffer = static_cast<uint8_t*>(job.platform.AllocWorkBlock(kWorkBuffer));
    opened = w->work != 0 && w->buffer != nullptr;
  } else {
    opened = OpenParityStore(job.files, w->count, &w->store);
  }
  if (!opened) {
    ConsolePrint("No work file for the recovery pieces could be made in the temporary folder.\n");
    return Failed(1);
  }
  w->table = RecoveryTable();
  w->table.recovery_count = static_cast<uint8_t>(w->count);
  return Done();
}

Outcome RecoveryAddData(RecoveryWriter* w, int piece, uint64_t offset, const uint8_t* data,
                        uint32_t n) {
  if (w->count == 0 || n == 0 || w->read_back) return Done();
  if (!AddParityData(&w->store, piece - 1, offset, data, n)) return FailWorkFile();
  return Done();
}

Outcome RecoveryEndPiece(const Job& job, RecoveryWriter* w, int piece, uint64_t length,
                         uint32_t crc, bool last) {
  if (w->count == 0) return Done();
  if (!w->read_back && !FlushParityData(&w->store)) return FailWorkFile();
  const size_t i = static_cast<size_t>(piece - 1);
  w->table.lengths[i] = length;
  w->table.crcs[i] = crc;
  if (length > w->table.shard_length) w->table.shard_length = length;
  if (w->read_back) {
    // The work file's room for rows 2 to N as long as the longest piece so
    // far, set aside now: a full temporary folder ends the divide here,
    // before any recovery piece.
    const uint64_t room = static_cast<uint64_t>(w->count - 1) * w->table.shard_length;
    if (w->count > 1 && !job.files.ReserveScratch(w->work, 0, room)) return FailWorkFile();
  }
  if (w->read_back && !w->from_source) {
    // Past one group's pieces each group's are opened in its turn.
    if (static_cast<size_t>(piece + w->count) > kRecoveryShardsMax) {
      for (int j = 0; j < w->opened; ++j) job.files.Close(w->data[j]);
      for (int j = 0; j < w->opened; ++j) w->data[j] = 0;
      w->opened = 0;
    } else {
      w->data[i] = job.files.Open(job.paths.piece_name, "rb");
      if (w->data[i] == 0) return FailReadBack(job, piece);
      w->opened = piece;
    }
  }
  w->pieces = piece;
  w->table.data_pieces = static_cast<uint16_t>(piece);
  if (!w->read_back && !last && static_cast<size_t>(piece + 1 + w->count) > kRecoveryShardsMax) {
    char next[3 * (kTextMax + 1)];
    PieceNameOf(job.paths, PieceFolder::kTarget, piece + 1, next, sizeof next);
    ConsolePrint(
        "\nToo many pieces for %d recovery pieces: data and recovery pieces together are at "
        "most %u.  '%s'\n",
        w->count, static_cast<unsigned>(kRecoveryShardsMax), next);
    return Failed(1);
  }
  return Done();
}

Outcome WriteRecoveryPieces(const Job& job, RecoveryWriter* w) {
  if (w->count == 0) return Done();
  // The source as it was when the divide began, or no recovery piece.
  if (w->from_source) {
    if (SourceChanged(job)) return FailSourceChanged(job, w);
    w->source = job.files.Open(job.paths.source_path, "rb");
    if (w->source == 0) return FailSourceChanged(job, w);
  }
  // The groups' pieces open in their turn: none stays open from the end.
  w->table.groups = static_cast<uint8_t>(RecoveryGroupsFor(w->table.data_pieces, w->count));
  for (int group = 0; group < w->table.groups; ++group) {
    for (int number = 1; number <= w->count; ++number) {
      const Outcome written = WriteOne(job, w, group, number);
      if (!written.ok()) return written;
    }
  }
  CloseRecovery(job.files, w);
  return Done();
}

void CloseRecovery(const Vodarn& files, RecoveryWriter* w) {
  if (w->count == 0) return;
  // The pass first: its workers read the pieces.
  if (w->pass) w->pass->Stop();
  w->pass.reset();
  for (int j = 0; j < w->opened; ++j) {
    if (w->data[j] != 0) files.Close(w->data[j]);
    w->data[j] = 0;
  }
  w->opened = 0;
  if (w->source != 0) files.Close(w->source);
  w->source = 0;
  if (w->work != 0) files.Close(w->work);
  w->work = 0;
  if (w->heap != nullptr) w->heap->FreeWorkBlock(w->buffer, kWorkBuffer);
  w->buffer = nullptr;
  CloseParityStore(&w->store);
}

}  // namespace karv
