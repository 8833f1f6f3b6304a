/*
 * Finds the piece that gives a set its values and judges the set's other pieces against that
 * piece's header block. OpenReferencePiece gives the handle from which a caller reads that block,
 * and the judging functions take it as set_block. FitRecoveryPiece checks a recovery piece and
 * fills its RecoveryTable; CheckRecoveryParity comes after it, since offset, length and CRC of the
 * parity all come from that table. Nothing is kept between calls: handles, blocks and tables are
 * the caller's.
 */
#include "combine/recovery_set.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/piece_names.h"
#include "app/recovery_piece_name.h"
#include "combine/combine_reference.h"
#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_number.h"
#include "pieceset/stream_size.h"

namespace karv {
namespace {

// Whether the header of the piece open at handle is a recovery piece's of
// a set with recovery pieces; the handle is left after the header.
bool IsRecoveryPiece(const Vodarn& files, Handle handle, uint8_t* block) {
  // got is tested before block: after a short read the array need not hold a whole header.
  uint32_t got = 0;
  ReadPieceHeader(files, block, handle, &got);
  return got == kPieceHeaderSize && RecoveryNumberOf(GetHeaderPieceNumber(block)) != 0 &&
         SetRecoveryCount(block) != 0;
}

}  // namespace

int SetRecoveryCount(const uint8_t* block) {
  ExtensionRecord record;
  return ReadExtensionRecord(block, &record) ? record.recovery_count : 0;
}

Handle OpenReferencePiece(const Job& job, char* opened, size_t size) {
  uint8_t block[kPieceHeaderSize];
  const auto note = [&](const char* name, Handle h) {
    // On failure opened keeps what the caller put there; a name longer than size - 1 is cut.
    if (h != 0 && opened != nullptr && size > 0) std::snprintf(opened, size, "%s", name);
    return h;
  };
  // A named recovery piece is taken only when it is one: else the set's
  // values would come from whatever file bears the name.
  if (RecoveryNumberOfName(job.paths.source_path) != 0) {
    Handle h = job.files.Open(job.paths.source_path, "rb");
    if (h != 0) {
      const bool one = IsRecoveryPiece(job.files, h, block);
      job.files.Close(h);
      if (one) return note(job.paths.source_path, job.files.Open(job.paths.source_path, "rb"));
    }
  }
  // Opening is enough here: no header is read, so a handle does not yet mean a valid first piece.
  Handle h = job.files.Open(job.paths.piece_name, "rb");
  if (h != 0) return note(job.paths.piece_name, h);
  char name[3 * (kTextMax + 1)];
  // The set's own count is not known before a header is read, so the highest possible index bounds
  // the search; gaps in the numbers are passed over.
  for (int number = 1; number <= kRecoveryIndexMax; ++number) {
    if (RecoveryPieceNameOf(job.paths, PieceFolder::kSource, number, name, sizeof name) >
        kTextMax) {
      return 0;
    }
    h = job.files.Open(name, "rb");
    if (h == 0) continue;
    // Its header is read again by the caller: open it afresh.
    const bool one = IsRecoveryPiece(job.files, h, block);
    job.files.Close(h);
    if (one) return note(name, job.files.Open(name, "rb"));
  }
  return 0;
}

RecoveryFit FitRecoveryPiece(const Vodarn& files, Handle handle, const uint8_t* set_block,
                             int number, const RecoveryTable* known, RecoveryTable* table) {
  uint8_t block[kPieceHeaderSize];
  uint32_t got = 0;
  ReadPieceHeader(files, block, handle, &got);
  if (got != kPieceHeaderSize) return RecoveryFit::kShort;
  if (RecoveryNumberOf(GetHeaderPieceNumber(block)) == 0 || SetRecoveryCount(block) == 0) {
    return RecoveryFit::kNotRecovery;
  }
  if (!SameSetBlock(block, set_block)) return RecoveryFit::kOtherSet;
  // Without memory the table cannot be judged, so the piece is refused as if its table were bad.
  std::unique_ptr<uint8_t[]> room(new (std::nothrow) uint8_t[kRecoveryTableBufferBytes]);
  if (!room) return RecoveryFit::kBadTable;
  uint8_t* bytes = room.get();
  // got tells ReadRecoveryTable how many bytes are real. The read may run on past the table, which
  // does no harm, as the parity is read by offset.
  got = files.Read(bytes, 1, kRecoveryTableBufferBytes, handle);
  if (ReadRecoveryTable(bytes, got, table) != RecoveryStatus::kOk) return RecoveryFit::kBadTable;
  // From here table is already filled, even if a later check refuses the piece: use it only on
  // kOk.
  if (RecoveryIndexOf(*table) != number) return RecoveryFit::kWrongNumber;
  if (CheckRecoveryHeader(block, *table) != RecoveryStatus::kOk ||
      table->recovery_count != SetRecoveryCount(set_block)) {
    return RecoveryFit::kOtherTable;
  }
  if (known == nullptr) return RecoveryFit::kOk;
  if (known->data_pieces != table->data_pieces || known->shard_length != table->shard_length ||
      known->recovery_count != table->recovery_count || known->groups != table->groups) {
    return RecoveryFit::kOtherTable;
  }
  // Equal data_pieces, checked above, lets one bound serve both tables.
  for (size_t i = 0; i < table->data_pieces; ++i) {
    if (known->lengths[i] != table->lengths[i] || known->crcs[i] != table->crcs[i]) {
      return RecoveryFit::kOtherTable;
    }
  }
  return RecoveryFit::kOk;
}

bool ReadRecoveryPiece(const Vodarn& files, Handle handle, const uint8_t* set_block, int number,
                       const RecoveryTable* known, RecoveryTable* table) {
  return FitRecoveryPiece(files, handle, set_block, number, known, table) == RecoveryFit::kOk;
}

ParityCheck CheckRecoveryParity(const Vodarn& files, Handle handle, const RecoveryTable& table,
                                uint8_t* buffer, uint32_t size) {
  const uint64_t start = RecoveryParityOffset(table);
  uint32_t crc = 0;
  for (uint64_t at = 0; at < table.shard_length;) {
    const uint64_t left = table.shard_length - at;
    // With shard_length 2500 and size 1024 the reads are 1024, 1024 and 452 bytes. size must be at
    // least 1 for at to move on.
    const uint32_t n = static_cast<uint32_t>(left < size ? left : size);
    if (files.ReadAt(buffer, n, start + at, handle) != n) return ParityCheck::kCutShort;
    crc = Crc32Update(crc, buffer, n);
    at += n;
  }
  return crc == table.parity_crc ? ParityCheck::kOk : ParityCheck::kCrcDiffers;
}

bool DataPieceBelongs(const uint8_t* block, const uint8_t* set_block, int number, int data_pieces) {
  const uint16_t n = GetHeaderPieceNumber(block);
  bool number_fits;
  // Piece 3 may bear 3 or 999 while the count is unknown; with data_pieces 5 it must bear 3, and
  // piece 5 must bear 999.
  if (data_pieces == 0) {
    number_fits = n == number || n == kLastPieceNumber;
  } else {
    number_fits = n == DataPieceNumber(number, number == data_pieces);
  }
  return number_fits && SetRecoveryCount(block) != 0 && SameSetBlock(block, set_block);
}

}  // namespace karv
