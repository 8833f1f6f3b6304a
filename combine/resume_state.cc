/*
 * Keeps a checksummed record beside an output file while a combine runs, and reads it back so that
 * a later run can resume. BeginResumeState writes the head, the Record functions add entries
 * through Append, and EndResumeState closes the file and may delete it. ResumeState carries the
 * open handle and the entry count between those calls. A failure or a call out of turn closes the
 * handle, and later entries are then ignored while those completed before stay in the file. The
 * two readers find the file by the same derived name and stop at the first entry that does not
 * check out.
 */
#include "combine/resume_state.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "pieceset/crc32.h"

namespace karv {
namespace {

constexpr uint8_t kSignature[4] = {'K', 'V', 'C', '1'};
constexpr uint8_t kPlacedSignature[4] = {'K', 'V', 'C', '2'};
// Signature, size, set block and CRC: 4 + 8 + 1024 + 4 = 1040 bytes, the same for both kinds of
// record.
constexpr size_t kHeadBytes = 4 + 8 + kPieceHeaderSize + 4;
constexpr size_t kEntryBytes = 16;
// A "KVC2" entry: kind and body bytes before the body, its checksum after.
constexpr uint32_t kKindPiece = 1;
constexpr uint32_t kKindTable = 2;
constexpr size_t kPieceBodyBytes = 4 + 4 + 8 + 8 + 4;
// Room for the larger body, the table's; a piece entry takes 8 + 28 + 4 = 40 bytes of it.
constexpr size_t kPlacedEntryMax = 8 + kRecoveryTableBufferBytes + 4;

void SetLe64(uint8_t* p, uint64_t v) {
  SetLe32(p, static_cast<uint32_t>(v));
  SetLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
// length of 1 << 32 is stored as low half 0, high half 1.
uint64_t GetLe64(const uint8_t* p) {
  return static_cast<uint64_t>(GetLe32(p)) | (static_cast<uint64_t>(GetLe32(p + 4)) << 32);
}

// The place goes into the CRC but not into the file, so a sound entry standing at another position
// fails.
uint32_t EntryChecksum(int place, const uint8_t* entry) {
  uint8_t number[4];
  SetLe32(number, static_cast<uint32_t>(place));
  return Crc32Update(Crc32Update(0, number, 4), entry, 12);
}

// Leaves path and pieces as they are, so EndResumeState can still delete a record that was let go.
// Calling it again does nothing.
void Drop(const Vodarn& files, ResumeState* state) {
  if (state->handle != 0) files.Close(state->handle);
  state->handle = 0;
}

// Appends entry `number` (bytes of it): output, when given, is flushed
// first, the record after. A failure lets the record go.
void Append(const Vodarn& files, ResumeState* state, Handle output, int number,
            const uint8_t* entry, size_t bytes) {
  if (state->handle == 0) return;
  // The entry says nothing of the output, but it is worth keeping only
  // where the output holds the piece too.
  if ((output != 0 && files.Flush(output) != 0) ||
      files.Write(entry, 1, bytes, state->handle) != bytes || files.Flush(state->handle) != 0) {
    return Drop(files, state);
  }
  // The record and the output are new names in one folder: once, with the
  // first entry, the folder keeps them, so that a power cut leaves them for
  // --resume and the earlier media need not go in again.
  if (number == 1 && files.FlushFolderOf(state->path) != 0) return Drop(files, state);
  // Counted after every write and flush has succeeded, so the next entry's number follows the last
  // completed one.
  state->pieces = number;
}

uint32_t PlacedChecksum(int number, const uint8_t* entry, size_t bytes) {
  uint8_t n[4];
  SetLe32(n, static_cast<uint32_t>(number));
  return Crc32Update(Crc32Update(0, n, 4), entry, bytes);
}

// Appends a "KVC2" entry of kind with body.
void AppendPlaced(const Vodarn& files, ResumeState* state, Handle output, uint32_t kind,
                  const uint8_t* body, size_t bytes) {
  if (state->handle == 0 || !state->by_offsets) return Drop(files, state);
  static_assert(kPieceBodyBytes <= kRecoveryTableBufferBytes, "one entry buffer");
  std::unique_ptr<uint8_t[]> entry(new (std::nothrow) uint8_t[kPlacedEntryMax]);
  if (!entry) return Drop(files, state);
  const int number = state->pieces + 1;
  SetLe32(entry.get(), kind);
  SetLe32(entry.get() + 4, static_cast<uint32_t>(bytes));
  std::memcpy(entry.get() + 8, body, bytes);
  // Covers kind, byte count and body: for a piece, 8 + 28 = 36 bytes, with the CRC stored at
  // offset 36.
  SetLe32(entry.get() + 8 + bytes, PlacedChecksum(number, entry.get(), 8 + bytes));
  Append(files, state, output, number, entry.get(), 8 + bytes + 4);
}

}  // namespace

void ResumeStatePath(const char* output, char* out, size_t size) {
  std::snprintf(out, size, "%s.karv-partial.state", output);
}

bool BeginResumeState(const Vodarn& files, ResumeState* state, const char* output,
                      const uint8_t* set_block, uint64_t size, bool by_offsets) {
  *state = ResumeState();
  // The reset above forgets a handle without closing it, so state must not hold an open record on
  // entry.
  state->by_offsets = by_offsets;
  ResumeStatePath(output, state->path, sizeof state->path);
  // An older record goes first: the new one is never an older one cut back.
  files.DeleteFile(state->path);
  state->handle = files.Open(state->path, "wb");
  if (state->handle == 0) return false;
  uint8_t head[kHeadBytes];
  std::memcpy(head, by_offsets ? kPlacedSignature : kSignature, 4);
  SetLe64(head + 4, size);
  std::memcpy(head + 12, set_block, kPieceHeaderSize);
  SetLe32(head + kHeadBytes - 4, Crc32Update(0, head, kHeadBytes - 4));
  // The head is not flushed here; the first entry's flush takes it along.
  if (files.Write(head, 1, kHeadBytes, state->handle) != kHeadBytes) {
    Drop(files, state);
    return false;
  }
  return true;
}

void RecordPiece(const Vodarn& files, ResumeState* state, Handle output, int place, uint64_t length,
                 uint32_t crc) {
  // With three entries written, place 5 closes the record and entries 1 to 3 remain; a gap would
  // shift every later piece by one on reading.
  if (state->handle == 0 || state->by_offsets || place != state->pieces + 1)
    return Drop(files, state);
  uint8_t entry[kEntryBytes];
  SetLe64(entry, length);
  SetLe32(entry + 8, crc);
  SetLe32(entry + 12, EntryChecksum(place, entry));
  Append(files, state, output, place, entry, kEntryBytes);
}

void RecordPlacedPiece(const Vodarn& files, ResumeState* state, Handle output,
                       const PlacedPiece& piece) {
  uint8_t body[kPieceBodyBytes];
  SetLe32(body, static_cast<uint32_t>(piece.number));
  SetLe32(body + 4, piece.numbered_last ? 1u : 0u);
  SetLe64(body + 8, piece.at);
  SetLe64(body + 16, piece.length);
  SetLe32(body + 24, piece.crc);
  AppendPlaced(files, state, output, kKindPiece, body, sizeof body);
}

void RecordTable(const Vodarn& files, ResumeState* state, const RecoveryTable& table) {
  std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[kRecoveryTableBufferBytes]);
  const size_t bytes = body ? WriteRecoveryTable(table, body.get()) : 0;
  if (bytes == 0) return Drop(files, state);
  // No output handle is passed, as the table says nothing of data written there, so Append flushes
  // the record alone.
  AppendPlaced(files, state, 0, kKindTable, body.get(), bytes);
}

void EndResumeState(const Vodarn& files, ResumeState* state, bool remove) {
  // The path tells that a record was begun, even when its handle has since been dropped or never
  // opened.
  const bool had = state->path[0] != '\0';
  Drop(files, state);
  if (remove && had) {
    // The output's name, just given, goes to the disk before the record goes:
    // a power cut between them must not leave the incomplete file without it.
    files.FlushFolderOf(state->path);
    files.DeleteFile(state->path);
  }
}

int ReadResumeState(const Vodarn& files, const char* output, uint8_t* block, uint64_t* size,
                    RecordedPiece* pieces, int max) {
  char path[kTextMax + 24];
  ResumeStatePath(output, path, sizeof path);
  const Handle h = files.Open(path, "rb");
  if (h == 0) return 0;
  uint8_t head[kHeadBytes];
  // Stays 0 for a bad head, with block and *size untouched, and also for a sound head without
  // entries.
  int count = 0;
  if (files.Read(head, 1, kHeadBytes, h) == kHeadBytes && std::memcmp(head, kSignature, 4) == 0 &&
      GetLe32(head + kHeadBytes - 4) == Crc32Update(0, head, kHeadBytes - 4)) {
    *size = GetLe64(head + 4);
    std::memcpy(block, head + 12, kPieceHeaderSize);
    uint8_t entry[kEntryBytes];
    // The limit is tested before reading, so pieces is never overrun. Entries are numbered from 1,
    // hence count + 1 in the checksum.
    while (count < max && files.Read(entry, 1, kEntryBytes, h) == kEntryBytes &&
           GetLe32(entry + 12) == EntryChecksum(count + 1, entry)) {
      pieces[count].length = GetLe64(entry);
      pieces[count].crc = GetLe32(entry + 8);
      ++count;
    }
  }
  files.Close(h);
  return count;
}

bool ReadPlacedRecord(const Vodarn& files, const char* output, PlacedRecord* out) {
  // The table itself is not cleared, so it has meaning only when have_table is true.
  out->have_table = false;
  out->pieces = 0;
  char path[kTextMax + 24];
  ResumeStatePath(output, path, sizeof path);
  const Handle h = files.Open(path, "rb");
  if (h == 0) return false;
  uint8_t head[kHeadBytes];
  const bool valid = files.Read(head, 1, kHeadBytes, h) == kHeadBytes &&
                     std::memcmp(head, kPlacedSignature, 4) == 0 &&
                     GetLe32(head + kHeadBytes - 4) == Crc32Update(0, head, kHeadBytes - 4);
  std::unique_ptr<uint8_t[]> entry(new (std::nothrow) uint8_t[kPlacedEntryMax]);
  if (valid && entry) {
    out->size = GetLe64(head + 4);
    std::memcpy(out->block, head + 12, kPieceHeaderSize);
    // Numbers run over both kinds: piece, table, piece are entries 1, 2 and 3, though out->pieces
    // ends at 2.
    for (int number = 1;; ++number) {
      uint8_t* e = entry.get();
      if (files.Read(e, 1, 8, h) != 8) break;
      const uint32_t kind = GetLe32(e);
      const uint32_t bytes = GetLe32(e + 4);
      // The byte count is bounded before it is used: the body and its CRC then fit the buffer, and
      // bytes + 4 cannot wrap.
      if (bytes > kRecoveryTableBufferBytes || files.Read(e + 8, 1, bytes + 4, h) != bytes + 4 ||
          GetLe32(e + 8 + bytes) != PlacedChecksum(number, e, 8 + bytes)) {
        break;
      }
      const uint8_t* body = e + 8;
      if (kind == kKindTable) {
        if (ReadRecoveryTable(body, bytes, &out->table) != RecoveryStatus::kOk) break;
        out->have_table = true;
      } else if (kind == kKindPiece && bytes == kPieceBodyBytes &&
                 out->pieces < kRecoverySetPiecesMax) {
        PlacedPiece& p = out->placed[out->pieces++];
        p.number = static_cast<int>(GetLe32(body));
        p.numbered_last = (GetLe32(body + 4) & 1u) != 0;
        p.at = GetLe64(body + 8);
        p.length = GetLe64(body + 16);
        p.crc = GetLe32(body + 24);
      } else {
        // An unknown kind, a piece body of another size or a full array ends the record here,
        // keeping what was read before.
        break;
      }
    }
  }
  files.Close(h);
  // A sound head is enough for true, even with no entries; without memory for the entry buffer the
  // result is false.
  return valid && entry;
}

}  // namespace karv
