#include "divide/recovery_writer.h"

#include <cstring>

#include "app/recovery_piece_name.h"
#include "base/path_text.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/platform.h"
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

// Header, table and parity of BASE.Rnn into the open piece.
Outcome WriteOpenPiece(const Job& job, RecoveryWriter* w, Handle piece, const char* name) {
  RecoveryTable& table = w->table;
  const int number = table.number;
  NotePartialFile(name);
  ConsolePrint("Div.targetfile =%s  <-  Recovery piece %d/%d\r", name, number, w->count);

  // Header, the table with a parity CRC still 0, the parity, then the
  // table again with its CRC: the parity is read once.
  uint8_t block[kPieceHeaderSize];
  MakeRecoveryHeader(job.header, table, block);
  uint8_t bytes[kRecoveryTableMaxBytes];
  const size_t table_bytes = WriteRecoveryTable(table, bytes);
  if (VodarnWrite(block, 1, kPieceHeaderSize, piece) != kPieceHeaderSize || table_bytes == 0 ||
      VodarnWrite(bytes, 1, static_cast<uint32_t>(table_bytes), piece) != table_bytes) {
    return FailWrite(name);
  }
  uint8_t* buffer = w->store.data.get();
  const size_t stripe = w->store.stripe;
  uint32_t crc = 0;
  for (uint64_t at = 0; at < table.shard_length; at += stripe) {
    const uint64_t left = table.shard_length - at;
    const uint32_t n = static_cast<uint32_t>(left < stripe ? left : stripe);
    if (!ReadParity(w->store, number - 1, at, buffer, n)) return FailWorkFile();
    crc = Crc32Update(crc, buffer, n);
    if (VodarnWrite(buffer, 1, n, piece) != n) return FailWrite(name);
  }
  table.parity_crc = crc;
  WriteRecoveryTable(table, bytes);
  if (VodarnWriteAt(bytes, static_cast<uint32_t>(table_bytes), kPieceHeaderSize, piece) !=
      table_bytes) {
    return FailWrite(name);
  }
  return Done();
}

// Writes BASE.Rnn; the piece is closed whatever happens.
Outcome WriteOne(const Job& job, RecoveryWriter* w, int number) {
  RecoveryTable& table = w->table;
  table.number = static_cast<uint8_t>(number);
  table.parity_crc = 0;
  char name[3 * (kTextMax + 1)];
  if (RecoveryPieceNameOf(job.paths, PieceSide::DivideSide, number, name, sizeof name) > kTextMax) {
    RefuseLongText("piece name", name);
  }
  const Outcome room = WaitForRoom(job.paths.target_path, RecoveryPieceFileSize(table), w->medium);
  if (!room.ok()) return room;
  Handle piece = VodarnOpen(name, "wb");
  if (piece == 0) {
    ConsolePrint("Target filename is wrong.  '%s'\n", name);
    return Failed(1);
  }
  const Outcome written = WriteOpenPiece(job, w, piece, name);
  if (!written.ok()) {
    VodarnClose(piece);
    return written;
  }
  // Written once it still has a name, its close succeeded, and on a
  // removable drive its data and its folder entry are on the medium.
  const FinishResult finished = FinishWrittenPiece(piece, name, w->flush);
  if (finished == FinishResult::Vanished) {
    NotePartialFile(nullptr);
    ConsolePrint("\n");
    PrintVanished(name);
    return Failed(1);
  }
  if (finished != FinishResult::Done) return FailWrite(name);
  NotePartialFile(nullptr);
  return Done();
}

}  // namespace

Outcome BeginRecovery(const Job& job, RecoveryWriter* w, const PiecePlan& plan, uint64_t size) {
  w->count = job.extras.recovery;
  w->pieces = 0;
  if (w->count == 0) return Done();
  // Sized by free space the count is not known: RecoveryEndPiece stops the
  // divide at the piece that would pass the limit.
  const uint32_t fixed_pieces = static_cast<uint32_t>(PlannedPieces(plan, size));
  if (fixed_pieces + static_cast<uint32_t>(w->count) > kRecoveryShardsMax) {
    ConsolePrint(
        "Too many pieces for %d recovery pieces: the set would need %u data pieces, and data "
        "and recovery pieces together are at most %u.\n",
        w->count, fixed_pieces, static_cast<unsigned>(kRecoveryShardsMax));
    return Failed(1);
  }
  if (!OpenParityStore(w->count, &w->store)) {
    ConsolePrint("No work file for the recovery pieces could be made in the temporary folder.\n");
    return Failed(1);
  }
  w->table = RecoveryTable();
  w->table.recovery_count = static_cast<uint8_t>(w->count);
  return Done();
}

Outcome RecoveryAddData(RecoveryWriter* w, int piece, uint64_t offset, const uint8_t* data,
                        uint32_t n) {
  if (w->count == 0 || n == 0) return Done();
  if (!AddParityData(&w->store, piece - 1, offset, data, n)) return FailWorkFile();
  return Done();
}

Outcome RecoveryEndPiece(const Job& job, RecoveryWriter* w, int piece, uint64_t length,
                         uint32_t crc, bool last) {
  if (w->count == 0) return Done();
  if (!FlushParityData(&w->store)) return FailWorkFile();
  const size_t i = static_cast<size_t>(piece - 1);
  w->table.lengths[i] = length;
  w->table.crcs[i] = crc;
  if (length > w->table.shard_length) w->table.shard_length = length;
  w->pieces = piece;
  w->table.data_pieces = static_cast<uint8_t>(piece);
  if (!last && static_cast<size_t>(piece + 1 + w->count) > kRecoveryShardsMax) {
    char next[3 * (kTextMax + 1)];
    PieceNameOf(job.paths, PieceSide::DivideSide, piece + 1, next, sizeof next);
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
  for (int number = 1; number <= w->count; ++number) {
    const Outcome written = WriteOne(job, w, number);
    if (!written.ok()) return written;
  }
  CloseRecovery(w);
  return Done();
}

void CloseRecovery(RecoveryWriter* w) {
  if (w->count != 0) CloseParityStore(&w->store);
}

}  // namespace karv
