#include "app/job.h"
#include "divide/divide_run.h"
#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "services/drive_services.h"
#include "services/durable_close.h"
#include "services/transfer_buffer.h"
#include "ui/counter_bar.h"

namespace karv {
namespace {

uint32_t StepWant(uint64_t left, uint64_t remaining, bool large) {
  const uint64_t cap = large ? kTransferChunkMax : kSmallChunk;
  const uint64_t chunk = left < cap ? left : cap;
  // Never past the size recorded in the header, even if the source grew.
  return static_cast<uint32_t>(remaining < chunk ? remaining : chunk);
}

// What a step that moved n bytes takes off the piece's measure: sized in
// kilobytes, the 1 KB copy counts each step as a kilobyte and the large one
// the whole kilobytes it moved; sized in bytes, the bytes.
uint64_t Counted(const DivideRun& run, bool large, uint32_t n) {
  if (!run.whole_kb) return n;
  return large ? (static_cast<uint64_t>(n) >> 10) << 10 : kSmallChunk;
}

void TakeOff(DivideRun& run, uint64_t counted) {
  run.piece_left = counted >= run.piece_left ? 0 : run.piece_left - counted;
}

void DrawStep(const Job& job, const DivideRun& run, uint64_t file_done) {
  if (job.settings.counter_bar == 0) return;
  DrawCounterBar(run.piece_all - run.piece_left, run.piece_all, file_done, run.size);
}

// Writes n bytes read into buffer to the piece, *put of them written; its
// data CRC sees what went. The recovery pieces' parity sees it too.
Outcome PutData(const Job& job, DivideRun& run, const uint8_t* buffer, uint32_t n, uint32_t* put) {
  ReserveAhead(&run.room, run.piece_bytes);
  *put = job.files.Write(buffer, 1, n, run.piece);
  const Outcome parity = RecoveryAddData(&run.recovery, job.paths.piece_counter,
                                         run.piece_bytes - kPieceHeaderSize, buffer, *put);
  if (!parity.ok()) return parity;
  run.crc = Crc32Update(run.crc, buffer, *put);
  run.piece_bytes += *put;
  run.remaining -= *put;
  return Done();
}

// A write came back short with `unwritten` bytes read but not written.
// Sized by free space, a piece ends where its medium is full (a file system
// may need blocks of its own beyond what it reported free); the source goes
// back to the first byte not written, for the next piece.
Outcome ShortWrite(const Job& job, DivideRun& run, uint32_t unwritten) {
  const uint64_t still_planned = run.piece_planned - (run.piece_bytes - kPieceHeaderSize);
  if (!run.by_free_space || !MediumLacksRoomFor(job.paths.target_path, still_planned) ||
      job.files.SeekBy(run.source, -static_cast<int64_t>(unwritten)) != 0) {
    return FailWrite(job, run);
  }
  run.medium_full = true;
  run.piece_left = 0;
  return Done();
}

// One step: up to 1 KB through the small buffer, or up to 60 KB through the
// transfer buffer.
Outcome OneStep(const Job& job, DivideRun& run, uint8_t* buffer, bool large) {
  DrawStep(job, run, run.size - run.remaining);
  const uint32_t want = StepWant(run.piece_left, run.remaining, large);
  const uint32_t n = want ? job.files.Read(buffer, 1, want, run.source) : 0;
  if (n > 0) {
    uint32_t put = 0;
    const Outcome written = PutData(job, run, buffer, n, &put);
    if (!written.ok()) return written;
    if (put != n) return ShortWrite(job, run, n - put);
  } else {
    run.end_of_source = true;
  }
  TakeOff(run, Counted(run, large, n));
  return Done();
}

// Up to kBlockSteps large steps, planned as they would go with full reads,
// moved by one read and one write; then each step's bar and accounting in
// turn, for the bytes it got, up to the step whose write came back short.
Outcome BlockOfSteps(const Job& job, DivideRun& run) {
  uint32_t want[kBlockSteps];
  uint32_t steps = 0;
  uint32_t total = 0;
  uint64_t left = run.piece_left;
  uint64_t remaining = run.remaining;
  while (steps < kBlockSteps && left != 0) {
    const uint32_t w = StepWant(left, remaining, true);
    if (w == 0) break;
    want[steps++] = w;
    total += w;
    remaining -= w;
    const uint64_t counted = Counted(run, true, w);
    left = counted >= left ? 0 : left - counted;
  }
  // Nothing left of the source: the step that finds its end.
  if (steps == 0) return OneStep(job, run, run.block, true);
  const uint32_t n = job.files.Read(run.block, 1, total, run.source);
  const uint64_t done_before = run.size - run.remaining;
  if (n == 0) {
    DrawStep(job, run, done_before);
    run.end_of_source = true;
    return Done();
  }
  uint32_t put = 0;
  const Outcome written = PutData(job, run, run.block, n, &put);
  if (!written.ok()) return written;
  uint32_t at = 0;
  for (uint32_t i = 0; i < steps && at < n; ++i) {
    const uint32_t got = want[i] < n - at ? want[i] : n - at;
    DrawStep(job, run, done_before + at);
    if (at + got > put) return ShortWrite(job, run, n - put);
    TakeOff(run, Counted(run, true, got));
    at += got;
  }
  return Done();
}

}  // namespace

void BreakForMessage(DivideRun& run) {
  if (run.bar_shown) ClearCounterBar(CounterEngine::Divide);
  run.bar_shown = false;
  ConsolePrint("\n");
}

Outcome FailWrite(const Job& job, DivideRun& run) {
  ReleaseReservation(&run.room);
  NotePartialFile(nullptr);  // the line names the piece left behind
  BreakForMessage(run);
  ConsolePrint("Failure on writing target file (disk full?).  '%s'\n", job.paths.piece_name);
  return Failed(1);
}

Outcome CopyPiece(const Job& job, DivideRun& run) {
  const bool large = job.settings.gvram_use != 0;
  // Nothing planned (an empty source sized in bytes): the bar still shows
  // once, as it does for a piece sized in kilobytes.
  if (run.piece_left == 0) DrawStep(job, run, run.size - run.remaining);
  while (!run.end_of_source && run.piece_left != 0) {
    const Outcome step = large && run.block != nullptr
                             ? BlockOfSteps(job, run)
                             : OneStep(job, run, large ? run.transfer : run.small_buffer, large);
    if (!step.ok()) return step;
  }
  return Done();
}

}  // namespace karv
