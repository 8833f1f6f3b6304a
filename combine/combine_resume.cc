#include "combine/combine_resume.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/piece_names.h"
#include "combine/combine_reference.h"
#include "combine/piece_judge.h"
#include "combine/piece_reader.h"
#include "combine/piece_set_recovery.h"
#include "combine/recovery_set.h"
#include "combine/safe_output.h"
#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "services/drive_services.h"
#include "services/find_entry.h"

namespace karv {
namespace {

constexpr uint32_t kCheckChunk = 16 * 1024;

// The CRC-32 of length bytes of h from at; false at a short read.
bool CrcOf(const Vodarn& files, Handle h, uint64_t at, uint64_t length, uint32_t* crc) {
  uint8_t buffer[kCheckChunk];
  *crc = 0;
  for (uint64_t done = 0; done < length;) {
    const uint64_t left = length - done;
    const uint32_t n = static_cast<uint32_t>(left < kCheckChunk ? left : kCheckChunk);
    if (files.ReadAt(buffer, n, at + done, h) != n) return false;
    *crc = Crc32Update(*crc, buffer, n);
    done += n;
  }
  return true;
}

// The data bytes and CRC of piece `place`, at bytes of data before it, as
// its header block and its size give them; false when it has no header of
// the set's for that place or no data CRC.
bool PieceFacts(const Job& job, const SetView& set, int place, uint64_t at, const char* name,
                uint64_t* length, uint32_t* crc, bool* last) {
  uint8_t block[kPieceHeaderSize];
  uint32_t bytes = 0;
  if (!ReadHeaderOfFile(job.files, name, block, &bytes)) return false;
  if (JudgePieceHeader(set, job.file_info, place, at, block, bytes).verdict != PieceVerdict::kOk)
    return false;
  ExtensionRecord record;
  if (!ReadExtensionRecord(block, &record) || (record.flags & kExtensionHasDataCrc) == 0)
    return false;
  FindData entry;
  if (FindExactEntry(name, dos_attr::kAnyFile, &entry) != 0 || entry.size64 < kPieceHeaderSize)
    return false;
  *length = entry.size64 - kPieceHeaderSize;
  *crc = record.data_crc;
  *last = GetHeaderPieceNumber(block) == kLastPieceNumber;
  return true;
}

// The refusal of an incomplete file that is not this set's output.
Outcome RefuseIncomplete(const Job& job, IncompleteOutput* out) {
  ConsolePrint(
      "Cannot resume: the incomplete file '%s' does not match the pieces; it is left "
      "as it is.\n",
      out->path);
  CloseIncompleteOutput(job, out);
  return Failed(1);
}

// A set with recovery pieces: none kept in a file that reaches past the end
// of the first piece it should hold is not this set's output; nothing kept
// otherwise, it is taken as a new output. Else the bytes past the set's
// size go; those between the kept pieces are written over.
Outcome EndCheckByOffsets(const Job& job, const SetView& set, uint64_t size, uint64_t first_end,
                          IncompleteOutput* out) {
  if (out->kept_pieces == 0 && size >= first_end) return RefuseIncomplete(job, out);
  out->shorter_than_first = out->kept_pieces == 0;
  out->cut_at = out->kept_pieces == 0 ? 0 : size < set.reference.size ? size : set.reference.size;
  return Done();
}

// A set with recovery pieces: data piece number is kept where the file of
// size bytes holds length bytes of that CRC at `at`, within the set's size.
void KeepIfWhole(const Job& job, const SetView& set, uint64_t size, int number, uint64_t at,
                 uint64_t length, uint32_t crc, IncompleteOutput* out) {
  uint32_t got = 0;
  if (at + length > size || at + length > set.reference.size) return;
  if (!CrcOf(job.files, out->handle, at, length, &got) || got != crc) return;
  out->by_offset.whole[number - 1] = true;
  out->kept_bytes += length;
  ++out->kept_pieces;
  out->last_kept = number;
}

// A set with recovery pieces, written by offsets: each data piece whose
// place in the file holds its bytes (the table's length and CRC) is kept.
Outcome CheckByOffsets(const Job& job, const SetView& set, uint64_t size, IncompleteOutput* out) {
  KeptPieces& kept = out->by_offset;
  if (!FindSetTable(job.files, job.paths, set.block, set.recovery_count, &kept.table)) {
    CloseIncompleteOutput(job, out);
    return Done();
  }
  kept.have_table = true;
  const RecoveryTable& table = kept.table;
  const int pieces =
      table.data_pieces < kRecoverySetPiecesMax ? table.data_pieces : kRecoverySetPiecesMax;
  for (int place = 1; place <= pieces; ++place) {
    KeepIfWhole(job, set, size, place, DataOffsetOf(table, place), table.lengths[place - 1],
                table.crcs[place - 1], out);
  }
  return EndCheckByOffsets(job, set, size, table.lengths[0], out);
}

// The record of a combine of a set with recovery pieces from removable
// media: each data piece it lists is kept where the file holds its bytes at
// its place. With the table recorded, only as the table has it; without,
// from piece 1 on while each piece is listed, at the end of those before it
// (the rebuild writes there until a piece is lost).
Outcome CheckByRecord(const Job& job, const SetView& set, const char* output, uint64_t size,
                      IncompleteOutput* out) {
  std::unique_ptr<PlacedRecord> record(new (std::nothrow) PlacedRecord);
  if (!record || set.size_open || !ReadPlacedRecord(job.files, output, record.get()) ||
      record->pieces == 0 || record->size != set.reference.size ||
      !SameSetBlock(record->block, set.block)) {
    CloseIncompleteOutput(job, out);
    return Done();
  }
  KeptPieces& kept = out->by_offset;
  // A table whose count is not the set's would place the pieces by other
  // groups: the entries are gone by as without one.
  kept.have_table = record->have_table && record->table.recovery_count == set.recovery_count;
  if (kept.have_table) kept.table = record->table;
  RecoveryTable& table = kept.table;
  // Where each listed piece is, by its number (an entry index + 1; 0: not listed).
  std::unique_ptr<int[]> entry_of(new (std::nothrow) int[kRecoverySetPiecesMax]());
  if (!entry_of) {
    CloseIncompleteOutput(job, out);
    return Done();
  }
  for (int e = 0; e < record->pieces; ++e) {
    const PlacedPiece& p = record->placed[e];
    if (p.number < 1 || p.number > kRecoverySetPiecesMax || entry_of[p.number - 1] != 0) continue;
    if (kept.have_table &&
        (p.number > table.data_pieces || p.at != DataOffsetOf(table, p.number) ||
         p.length != table.lengths[p.number - 1] || p.crc != table.crcs[p.number - 1])) {
      continue;
    }
    entry_of[p.number - 1] = e + 1;
  }
  bool listed = false;  // an entry the check could go by
  uint64_t next = 0;
  for (int number = 1; number <= kRecoverySetPiecesMax; ++number) {
    const int i = number - 1;
    if (entry_of[i] == 0) {
      if (kept.have_table) continue;
      break;
    }
    const PlacedPiece& p = record->placed[entry_of[i] - 1];
    if (!kept.have_table) {
      if (p.at != next) break;
      table.lengths[i] = p.length;
      table.crcs[i] = p.crc;
      kept.numbered_last[i] = p.numbered_last;
      next += p.length;
    }
    listed = true;
    KeepIfWhole(job, set, size, number, p.at, p.length, p.crc, out);
  }
  // Nothing it lists can be gone by: no record, as when there is none.
  if (!listed) {
    CloseIncompleteOutput(job, out);
    return Done();
  }
  // Without the table, piece 1 is listed and its length taken from the record.
  return EndCheckByOffsets(job, set, size, table.lengths[0], out);
}

}  // namespace

Outcome FindIncompleteOutput(const Job& job, const SetView& set, const char* output,
                             IncompleteOutput* out) {
  *out = IncompleteOutput();
  FindData entry;
  for (int i = 0; i < kLeftoverNames && out->handle == 0; ++i) {
    LeftoverName(output, i, out->path, sizeof out->path);
    if (FindExactEntry(out->path, dos_attr::kAnyFile, &entry) != 0) continue;
    // Opened to be gone on with; checking it changes nothing in it.
    int error = 0;
    out->handle = job.files.OpenInPlace(out->path, &error);
  }
  if (out->handle == 0) return Done();
  const uint64_t size = entry.size64;
  if (set.recovery_count != 0) {
    // From removable media the table's medium may be gone: the record says
    // what the file holds.
    if (set.removable) return CheckByRecord(job, set, output, size, out);
    return CheckByOffsets(job, set, size, out);
  }
  // The pieces the record of a combine from removable media knows.
  uint8_t block[kPieceHeaderSize];
  uint64_t recorded_size = 0;
  RecordedPiece* recorded = out->kept;
  int known = ReadResumeState(job.files, output, block, &recorded_size, recorded,
                              static_cast<int>(kLastPieceNumber));
  if (known != 0 && (recorded_size != set.reference.size || !SameSetBlock(block, set.block)))
    known = 0;
  char name[3 * (kTextMax + 1)];
  uint64_t at = 0;
  for (int place = 1; place <= static_cast<int>(kLastPieceNumber); ++place) {
    if (PieceNameOf(job.paths, PieceFolder::kSource, place, name, sizeof name) > kTextMax) break;
    uint64_t length = 0;
    uint32_t want = 0;
    bool last = false;
    if (place <= known) {
      length = recorded[place - 1].length;
      want = recorded[place - 1].crc;
      last = at + length == set.reference.size;
    } else if (!PieceFacts(job, set, place, at, name, &length, &want, &last)) {
      break;
    }
    if (at + length > size || at + length > set.reference.size) {
      // Shorter than piece 1: nothing in it to keep, and the new output
      // takes its place.
      out->shorter_than_first = place == 1;
      break;
    }
    uint32_t crc = 0;
    if (!CrcOf(job.files, out->handle, at, length, &crc)) break;
    if (crc != want) {
      if (place > 1) break;  // what follows the last flushed piece may be lost
      return RefuseIncomplete(job, out);
    }
    at += length;
    out->kept_pieces = place;
    out->kept[place - 1] = RecordedPiece{length, want};
    // The set's last piece: what follows is the end, whole or short.
    if (last) {
      out->complete = true;
      break;
    }
  }
  out->kept_bytes = at;
  out->cut_at = at;
  out->last_kept = out->kept_pieces;
  if (out->kept_pieces == 0 && !out->shorter_than_first) CloseIncompleteOutput(job, out);
  return Done();
}

Outcome TakeIncompleteOutput(const Job& job, IncompleteOutput* in, SafeOutput* out,
                             const char* output_path, bool replacing) {
  const Handle handle = in->handle;
  in->handle = 0;
  if (AdoptOutput(job.files, out, output_path, in->path, handle, replacing, in->cut_at) != 0) {
    ConsolePrint("Failure on writing combined file. '%s'\n", output_path);
    return Failed(1);
  }
  return Done();
}

void SayResuming(const Job& job, const IncompleteOutput& in) {
  if (in.kept_pieces == 0) return;
  char last[3 * (kTextMax + 1)];
  PieceNameOf(job.paths, PieceFolder::kSource, in.last_kept, last, sizeof last);
  ConsolePrint("Resuming after '%s' (%d piece%s kept).\n", last, in.kept_pieces,
               in.kept_pieces == 1 ? "" : "s");
}

bool OpenLowestPiece(const Job& job, StartPiece* start) {
  if (!OnRemovableDrive(job.paths.piece_name)) return false;
  *start = StartPiece();
  for (int n = 1; n <= static_cast<int>(kLastPieceNumber); ++n) {
    if (PieceNameOf(job.paths, PieceFolder::kSource, n, start->name, sizeof start->name) >
        kTextMax) {
      return false;
    }
    if (!job.files.NameIsTaken(start->name)) continue;
    start->handle = job.files.Open(start->name, "rb");
    if (start->handle == 0) return false;
    ReadPieceHeader(job.files, start->block, start->handle, &start->block_bytes);
    return true;
  }
  return false;
}

void BeginRecordByOffsets(const Job& job, const SetView& set, const IncompleteOutput& in,
                          const char* output, Handle output_handle, ResumeState* state) {
  // A stream set's size is learnt from its pieces on the way: a resume
  // could not check the file by it.
  if (!set.removable || set.recovery_count == 0 || set.size_open) return;
  if (!BeginResumeState(job.files, state, output, set.block, set.reference.size, true)) return;
  // What the older record said, at once: until then a power cut leaves no
  // record of it.
  if (in.kept_pieces == 0) return;
  const KeptPieces& kept = in.by_offset;
  if (kept.have_table) RecordTable(job.files, state, kept.table);
  // One flush of the output, after its cut, holds every kept piece: their
  // bytes are the file's from before this run.
  Handle flush = output_handle;
  for (int number = 1; number <= kRecoverySetPiecesMax; ++number) {
    const int i = number - 1;
    if (!kept.whole[i]) continue;
    RecordPlacedPiece(job.files, state, flush,
                      PlacedPiece{number, kept.numbered_last[i], DataOffsetOf(kept.table, number),
                                  kept.table.lengths[i], kept.table.crcs[i]});
    flush = 0;
  }
}

void CloseIncompleteOutput(const Job& job, IncompleteOutput* in) {
  if (in->handle != 0) job.files.Close(in->handle);
  in->handle = 0;
}

}  // namespace karv
