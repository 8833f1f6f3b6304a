#include <cstring>

#include "app/job.h"
#include "divide/divide_run.h"
#include "divide/piece_sink.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "services/drive_services.h"
#include "services/durable_close.h"
#include "services/piece_copy.h"
#include "services/piece_data.h"
#include "services/transfer_buffer.h"
#include "ui/counter_bar.h"

namespace karv {
namespace {

// A short write sized by free space ends the piece where its medium is full,
// when the medium has no room for the rest planned; else it is a failure.
bool MediumFilled(const Job& job, const DivideRun& run) {
  const uint64_t still_planned = run.piece_planned - (run.piece_bytes - kPieceHeaderSize);
  return run.by_free_space && MediumLacksRoomFor(job.paths.target_path, still_planned);
}

// A write came back short with `unwritten` bytes read but not written.
// Sized by free space, a piece ends where its medium is full (a file system
// may need blocks of its own beyond what it reported free); the source goes
// back to the first byte not written, for the next piece.
// A stream cannot go back: what the piece did not take waits in the carry.
Outcome ShortWrite(const Job& job, DivideRun& run, uint64_t unwritten, const DividePiece& piece) {
  if (!MediumFilled(job, run)) return FailWrite(job, run);
  if (run.stream) {
    // The carry went into the piece before the copy: it is empty here.
    if (run.carry_at != run.carry_end) return FailWrite(job, run);
    std::memmove(run.carry, piece.untaken, piece.untaken_bytes);
    run.carry_at = 0;
    run.carry_end = piece.untaken_bytes;
  } else if (job.files.SeekBy(run.source, -static_cast<int64_t>(unwritten)) != 0) {
    return FailWrite(job, run);
  }
  run.medium_full = true;
  return Done();
}

// A stream's bytes read ahead go first into the piece, through its sink;
// false when the piece did not take them all.
bool PutCarry(DivideRun& run, DividePiece* piece, const OutputSink& sink) {
  uint64_t n = run.carry_end - run.carry_at;
  if (n > run.piece_all) n = run.piece_all;
  if (n == 0) return true;
  const uint32_t put = sink.write(sink.self, run.carry + run.carry_at, static_cast<uint32_t>(n), 0);
  run.carry_at += put;
  if (run.carry_at == run.carry_end) run.carry_at = run.carry_end = 0;
  return put == n && !piece->broken;
}

// The copy's steps: 1 KB through the small buffer, each a kilobyte of the
// measure when sized in kilobytes; or 60 KB through the transfer buffer,
// its whole kilobytes; with the block buffer kBlockSteps of those by one
// read and one write, the bar drawn step by step after it. Sized in bytes
// the measure is the bytes.
CopyPlan PlanOfCopy(const Job& job, const DivideRun& run) {
  const bool large = job.settings.gvram_use != 0;
  const bool blocks = large && run.block != nullptr;
  CopyPlan plan = CopyPlan();
  plan.block = blocks ? kBlockSteps * kTransferChunkMax : large ? kTransferChunkMax : kSmallChunk;
  plan.step = kTransferChunkMax;
  plan.bar = job.settings.counter_bar == 0 ? BarCadence::kNone
             : blocks                      ? BarCadence::kAfterRead
                                           : BarCadence::kBeforeRead;
  plan.room = UINT64_MAX;
  plan.piece_all = run.piece_all;
  plan.file_all = run.size;
  plan.measure = !run.whole_kb ? BarMeasure::kBytes
                 : large       ? BarMeasure::kWholeKb
                               : BarMeasure::kKbPerRead;
  plan.to_measure = true;
  // Never past the size recorded in the header, even if the source grew.
  plan.left = run.remaining;
  // A stream's size is known only at its end: its bar runs through this piece.
  if (run.stream) plan.file_all = run.size - run.remaining + run.piece_all;
  return plan;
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

namespace {

// The sink of the piece being written, from where it stands.
DividePiece PieceSinkOf(const Job& job, DivideRun& run) {
  return DividePiece{OutputFile{run.piece, &run.room, &job.files},
                     &run.recovery,
                     job.paths.piece_counter,
                     run.piece_bytes,
                     run.crc,
                     Done(),
                     false,
                     nullptr,
                     0};
}

}  // namespace

Outcome CopyPiece(const Job& job, DivideRun& run) {
  if (run.stream && run.carry_end != run.carry_at) {
    DividePiece carried = PieceSinkOf(job, run);
    const bool whole = PutCarry(run, &carried, SinkToDividePiece(&carried));
    const uint64_t put = carried.file_bytes - run.piece_bytes;
    run.piece_bytes = carried.file_bytes;
    run.crc = carried.crc;
    run.remaining -= put;
    run.piece_all -= put;
    if (carried.broken) return carried.failure;
    if (!whole) {
      // The carry keeps what the medium did not take.
      if (!MediumFilled(job, run)) return FailWrite(job, run);
      run.medium_full = true;
      return Done();
    }
  }
  const CopyPlan plan = PlanOfCopy(job, run);
  // Nothing planned (an empty source sized in bytes): the bar still shows
  // once, as it does for a piece sized in kilobytes.
  if (run.piece_all == 0 && plan.bar != BarCadence::kNone) {
    DrawCounterBar(0, 0, run.size - run.remaining, run.size);
  }
  const bool large = job.settings.gvram_use != 0;
  uint8_t* buffer = !large ? run.small_buffer : run.block != nullptr ? run.block : run.transfer;
  PieceData source = PieceData();
  source.files = &job.files;
  source.piece = run.source;
  DividePiece piece = PieceSinkOf(job, run);
  uint64_t written = 0;
  const CopyEnd end = CopyPieceData(&source, plan, SinkToDividePiece(&piece),
                                    run.size - run.remaining, buffer, &written);
  const uint64_t put = piece.file_bytes - run.piece_bytes;
  run.piece_bytes = piece.file_bytes;
  run.crc = piece.crc;
  run.remaining -= put;
  switch (end) {
    case CopyEnd::kSinkBroken:
      return piece.failure;
    case CopyEnd::kWriteFailed:
      return ShortWrite(job, run, source.bytes - put, piece);
    case CopyEnd::kEnd:
      run.end_of_source = true;
      break;
    case CopyEnd::kMeasured:
    case CopyEnd::kTooLong:  // no room is set
      break;
  }
  return Done();
}

}  // namespace karv
