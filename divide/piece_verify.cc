#include "divide/piece_verify.h"

#include <cstring>
#include <new>

#include "divide/piece_file.h"
#include "divide/piece_verify_match.h"
#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "services/durable_close.h"

namespace karv {
namespace {

constexpr uint32_t kReadBackChunk = 16 * 1024;

struct CallerReader {
  const Vodarn* files;
  Handle handle;
};

uint32_t ReadOnCaller(void* context, uint8_t* buffer, uint32_t n) {
  const CallerReader* r = static_cast<const CallerReader*>(context);
  return r->files->Read(buffer, 1, n, r->handle);
}

// The piece just named, as its check takes it.
PieceToCheck ThisPiece(const Job& job, const DivideRun& run) {
  PieceToCheck piece = PieceToCheck();
  static_assert(sizeof piece.name == sizeof job.paths.piece_name, "a piece name fits");
  std::memcpy(piece.name, job.paths.piece_name, sizeof piece.name);
  std::memcpy(piece.header, job.header, kPieceHeaderSize);
  piece.data_bytes = run.piece_bytes - kPieceHeaderSize;
  piece.data_offset = run.size - run.remaining - piece.data_bytes;
  piece.crc = run.crc;
  return piece;
}

bool ReadsBackNow(const Vodarn& files, const PieceToCheck& piece) {
  return PieceReadsBack(files, piece.name, piece.header, kPieceHeaderSize, piece.data_bytes,
                        piece.crc);
}

// Writes the piece again under its name, as any piece is written (a
// temporary file renamed over it, so a link put at the name since is
// replaced, never followed): its header, then its data read again from the
// source at its place. False when a write or a read failed or the source
// no longer gives the bytes the header counts.
bool RewriteDataPiece(const Job& job, DivideRun& run, const PieceToCheck& piece) {
  PieceFile file = PieceFile();
  int error = 0;
  const Handle out = CreatePieceFile(job.files, &file, piece.name, true, PieceModeOf(job.file_info),
                                     job.platform.Now(), &error);
  if (out == 0) return false;
  bool ok = job.files.Write(piece.header, 1, kPieceHeaderSize, out) == kPieceHeaderSize;
  uint32_t crc = 0;
  for (uint64_t done = 0; ok && done < piece.data_bytes;) {
    const uint64_t left = piece.data_bytes - done;
    const uint32_t n = static_cast<uint32_t>(left < kSmallChunk ? left : kSmallChunk);
    ok = job.files.ReadAt(run.small_buffer, n, piece.data_offset + done, run.source) == n &&
         job.files.Write(run.small_buffer, 1, n, out) == n;
    crc = Crc32Update(crc, run.small_buffer, n);
    done += n;
  }
  const FinishResult finished =
      FinishWrittenPiece(job.files, out, file.work_path, run.flush, file.replacing);
  if (finished != FinishResult::Done) {
    DropPieceFile(&file);
    return false;
  }
  if (NamePieceFile(&file, piece.name, run.flush) != 0) return false;
  return ok && crc == piece.crc;
}

// A piece that read back wrong is written again once and read back again;
// a medium that takes it wrong twice is not trusted. A stream's data is
// gone once written: its piece cannot be.
Outcome WriteAgainOrFail(const Job& job, DivideRun& run, const PieceToCheck& piece) {
  NotePartialFile(piece.name);
  const bool again =
      !run.stream && RewriteDataPiece(job, run, piece) && ReadsBackNow(job.files, piece);
  BreakForMessage(run);
  if (!again) return FailVerify(piece.name);
  NotePartialFile(nullptr);
  SayWrittenAgain(piece.name);
  return Done();
}

// The read-back runs one piece behind only where nothing waits for a piece
// but the completion line: a fixed drive with no media prompt (sized in
// advance), no command to hand it to, and no recovery pieces (they read the
// data pieces back as they end).
bool ChecksAhead(const Job& job, const DivideRun& run) {
  return !run.flush && run.plan.sizing != PieceSizing::kFreeSpace && job.extras.exec == nullptr &&
         job.extras.recovery == 0;
}

}  // namespace

bool PieceReadsBack(const Vodarn& files, const char* path, const uint8_t* head, uint32_t head_bytes,
                    uint64_t rest_bytes, uint32_t rest_crc) {
  const Handle h = files.Open(path, "rb");
  if (h == 0) return false;
  uint8_t buffer[kReadBackChunk];
  CallerReader reader{&files, h};
  const bool ok =
      files.DropCache(h) == 0 && ReadsAsWritten(&ReadOnCaller, &reader, buffer, kReadBackChunk,
                                                head, head_bytes, rest_bytes, rest_crc);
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
  PieceToCheck piece = ThisPiece(job, run);
  const bool last = run.remaining == 0 || run.end_of_source;
  if (!run.checks && !last && ChecksAhead(job, run)) {
    run.checks.reset(new (std::nothrow) PieceChecks());
    if (run.checks && !run.checks->Start(job.files)) run.checks.reset();
  }
  if (!run.checks) {
    if (ReadsBackNow(job.files, piece)) return Done();
    return WriteAgainOrFail(job, run, piece);
  }
  // The handle is opened here, where every open is; one that cannot be
  // had reads back wrong.
  piece.handle = job.files.Open(piece.name, "rb");
  run.checks->Hand(piece);
  if (last) run.checks->End();
  // The piece before this one has been read back while this one was
  // written; after the last, every piece.
  while (run.checks->Waiting() > (last ? 0u : 1u)) {
    PieceToCheck done = PieceToCheck();
    if (run.checks->Take(&done)) continue;
    const Outcome again = WriteAgainOrFail(job, run, done);
    if (!again.ok()) return again;
    run.checks->GoOn();
  }
  if (last) run.checks.reset();
  return Done();
}

}  // namespace karv
