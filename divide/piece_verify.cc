#include "divide/piece_verify.h"

#include <cstring>

#include "divide/piece_file.h"
#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "services/durable_close.h"

namespace karv {
namespace {

constexpr uint32_t kReadBackChunk = 16 * 1024;

// Reads exactly n bytes; false at a short or failed read.
bool ReadAll(const Vodarn& files, Handle h, uint8_t* buffer, uint32_t n) {
  return files.Read(buffer, 1, n, h) == n;
}

bool ContentMatches(const Vodarn& files, Handle h, const uint8_t* head, uint32_t head_bytes,
                    uint64_t rest_bytes, uint32_t rest_crc) {
  uint8_t buffer[kReadBackChunk];
  for (uint32_t at = 0; at < head_bytes;) {
    const uint32_t n = head_bytes - at < kReadBackChunk ? head_bytes - at : kReadBackChunk;
    if (!ReadAll(files, h, buffer, n) || std::memcmp(buffer, head + at, n) != 0) return false;
    at += n;
  }
  uint32_t crc = 0;
  for (uint64_t left = rest_bytes; left != 0;) {
    const uint32_t n = static_cast<uint32_t>(left < kReadBackChunk ? left : kReadBackChunk);
    if (!ReadAll(files, h, buffer, n)) return false;
    crc = Crc32Update(crc, buffer, n);
    left -= n;
  }
  // Nothing may follow: a longer file is no piece of this set.
  return crc == rest_crc && files.Read(buffer, 1, 1, h) == 0;
}

// Writes the piece again under its name, as any piece is written (a
// temporary file renamed over it, so a link put at the name since is
// replaced, never followed): the header as it stands, then its data from the
// source, which ends where it was. False when a write or a read failed or
// the source no longer gives the bytes the header counts.
bool RewriteDataPiece(const Job& job, DivideRun& run) {
  const uint64_t data_bytes = run.piece_bytes - kPieceHeaderSize;
  PieceFile file = PieceFile();
  int error = 0;
  const Handle piece = CreatePieceFile(job.files, &file, job.paths.piece_name, true,
                                       PieceModeOf(job.file_info), job.platform.Now(), &error);
  if (piece == 0) return false;
  bool ok = job.files.Write(job.header, 1, kPieceHeaderSize, piece) == kPieceHeaderSize &&
            job.files.SeekBy(run.source, -static_cast<int64_t>(data_bytes)) == 0;
  uint32_t crc = 0;
  for (uint64_t left = data_bytes; ok && left != 0;) {
    const uint32_t n = static_cast<uint32_t>(left < kSmallChunk ? left : kSmallChunk);
    ok = job.files.Read(run.small_buffer, 1, n, run.source) == n &&
         job.files.Write(run.small_buffer, 1, n, piece) == n;
    crc = Crc32Update(crc, run.small_buffer, n);
    left -= n;
  }
  const FinishResult finished =
      FinishWrittenPiece(job.files, piece, file.work_path, run.flush, file.replacing);
  if (finished != FinishResult::Done) {
    DropPieceFile(&file);
    return false;
  }
  if (NamePieceFile(&file, job.paths.piece_name, run.flush) != 0) return false;
  return ok && crc == run.crc;
}

}  // namespace

bool PieceReadsBack(const Vodarn& files, const char* path, const uint8_t* head, uint32_t head_bytes,
                    uint64_t rest_bytes, uint32_t rest_crc) {
  const Handle h = files.Open(path, "rb");
  if (h == 0) return false;
  const bool ok =
      files.DropCache(h) == 0 && ContentMatches(files, h, head, head_bytes, rest_bytes, rest_crc);
  files.Close(h);
  return ok;
}

Outcome FailVerify(const char* name) {
  NotePartialFile(nullptr);  // the line names the piece
  ConsolePrint("Failure on verifying target file.  '%s'\n", name);
  return Failed(1);
}

void SayWrittenAgain(const char* name) {
  ConsolePrint("Piece read back wrong, written again.  '%s'\n", name);
}

Outcome VerifyDataPiece(const Job& job, DivideRun& run) {
  if (!job.extras.verify) return Done();
  const char* name = job.paths.piece_name;
  const uint64_t data_bytes = run.piece_bytes - kPieceHeaderSize;
  const auto reads_back = [&] {
    return PieceReadsBack(job.files, name, job.header, kPieceHeaderSize, data_bytes, run.crc);
  };
  if (reads_back()) return Done();
  // Written again once; a medium that takes it wrong twice is not trusted.
  // A stream's data is gone once written: its piece cannot be.
  NotePartialFile(name);
  const bool again = !run.stream && RewriteDataPiece(job, run) && reads_back();
  BreakForMessage(run);
  if (!again) return FailVerify(name);
  NotePartialFile(nullptr);
  SayWrittenAgain(name);
  return Done();
}

}  // namespace karv
