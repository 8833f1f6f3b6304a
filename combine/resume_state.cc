#include "combine/resume_state.h"

#include <cstdio>
#include <cstring>

#include "pieceset/crc32.h"

namespace karv {
namespace {

constexpr uint8_t kSignature[4] = {'K', 'V', 'C', '1'};
constexpr size_t kHeadBytes = 4 + 8 + kPieceHeaderSize + 4;
constexpr size_t kEntryBytes = 16;

void SetLe64(uint8_t* p, uint64_t v) {
  SetLe32(p, static_cast<uint32_t>(v));
  SetLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t GetLe64(const uint8_t* p) {
  return static_cast<uint64_t>(GetLe32(p)) | (static_cast<uint64_t>(GetLe32(p + 4)) << 32);
}

uint32_t EntryChecksum(int place, const uint8_t* entry) {
  uint8_t number[4];
  SetLe32(number, static_cast<uint32_t>(place));
  return Crc32Update(Crc32Update(0, number, 4), entry, 12);
}

void Drop(const Vodarn& files, ResumeState* state) {
  if (state->handle != 0) files.Close(state->handle);
  state->handle = 0;
}

}  // namespace

void ResumeStatePath(const char* output, char* out, size_t size) {
  std::snprintf(out, size, "%s.karv-partial.state", output);
}

bool BeginResumeState(const Vodarn& files, ResumeState* state, const char* output,
                      const uint8_t* set_block, uint64_t size) {
  *state = ResumeState();
  ResumeStatePath(output, state->path, sizeof state->path);
  // An older record goes first: the new one is never an older one cut back.
  files.DeleteFile(state->path);
  state->handle = files.Open(state->path, "wb");
  if (state->handle == 0) return false;
  uint8_t head[kHeadBytes];
  std::memcpy(head, kSignature, 4);
  SetLe64(head + 4, size);
  std::memcpy(head + 12, set_block, kPieceHeaderSize);
  SetLe32(head + kHeadBytes - 4, Crc32Update(0, head, kHeadBytes - 4));
  if (files.Write(head, 1, kHeadBytes, state->handle) != kHeadBytes) {
    Drop(files, state);
    return false;
  }
  return true;
}

void RecordPiece(const Vodarn& files, ResumeState* state, Handle output, int place, uint64_t length,
                 uint32_t crc) {
  if (state->handle == 0 || place != state->pieces + 1) return Drop(files, state);
  uint8_t entry[kEntryBytes];
  SetLe64(entry, length);
  SetLe32(entry + 8, crc);
  SetLe32(entry + 12, EntryChecksum(place, entry));
  // The entry says nothing of the output, but it is worth keeping only
  // where the output holds the piece too.
  if (files.Flush(output) != 0 ||
      files.Write(entry, 1, kEntryBytes, state->handle) != kEntryBytes ||
      files.Flush(state->handle) != 0) {
    return Drop(files, state);
  }
  // The record and the output are new names in one folder: once, with the
  // first entry, the folder keeps them, so that a power cut leaves them for
  // --resume and the earlier media need not go in again.
  if (place == 1 && files.FlushFolderOf(state->path) != 0) return Drop(files, state);
  state->pieces = place;
}

void EndResumeState(const Vodarn& files, ResumeState* state, bool remove) {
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
  int count = 0;
  if (files.Read(head, 1, kHeadBytes, h) == kHeadBytes && std::memcmp(head, kSignature, 4) == 0 &&
      GetLe32(head + kHeadBytes - 4) == Crc32Update(0, head, kHeadBytes - 4)) {
    *size = GetLe64(head + 4);
    std::memcpy(block, head + 12, kPieceHeaderSize);
    uint8_t entry[kEntryBytes];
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

}  // namespace karv
