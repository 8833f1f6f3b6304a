#include "combine/combine.h"

#include <cstdint>
#include <cstring>

#include "app/command_line.h"
#include "app/job.h"
#include "app/piece_names.h"
#include "app/run_settings.h"
#include "combine/combine_reference.h"
#include "combine/combine_resume.h"
#include "combine/combine_space.h"
#include "combine/judge_before_sending.h"
#include "combine/output_name.h"
#include "combine/output_verify.h"
#include "combine/piece_judge.h"
#include "combine/piece_reader.h"
#include "combine/rebuild.h"
#include "combine/rebuild_state.h"
#include "combine/recovery_set.h"
#include "combine/resume_state.h"
#include "combine/safe_output.h"
#include "combine/set_header_choice.h"
#include "combine/set_start.h"
#include "combine/set_view.h"
#include "combine/stream_recovery.h"
#include "combine/stream_set.h"
#include "combine/verify.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/create_reason.h"
#include "services/drive_services.h"
#include "services/durable_close.h"
#include "services/file_info.h"
#include "services/find_entry.h"
#include "services/medium_watch.h"
#include "services/output_sink.h"
#include "services/piece_copy.h"
#include "services/space_reservation.h"
#include "services/target_folder.h"
#include "services/transfer_buffer.h"
#include "services/vodarn.h"
#include "ui/boxes.h"
#include "ui/counter_bar.h"

namespace karv {

namespace {

constexpr uint32_t kLargeChunk = 0x8000;
constexpr uint32_t kSmallChunk = 1024;
// The data moves 32 chunks at a time, a call each way per block instead of
// per chunk; the chunk stays the bar's step.
constexpr uint32_t kBlockBytes = 32 * kLargeChunk;

// What one running combine holds, on its stack, so that every way out can
// let it go.
struct CombineRun {
  uint8_t* transfer;
  uint8_t* block;  // kBlockBytes for the large chunks; null: chunk by chunk
  Handle piece;    // the piece open for reading; 0 when none
  Handle output;
  SpaceReservation output_room;  // the output's blocks, set aside ahead of its writes
  SetView set;                   // the set's block, values and recovery count
  SafeOutput safe;               // the output's names: final, or temporary until whole
  StreamOutput stream;           // standard output, for a combine to "-"
  Handle spool;                  // the rebuilt file on its way to standard output; 0 when none
  MediumWatch pieces_medium;     // mount points checked after each media prompt
  MediumWatch output_medium;
  OutputCheck check;  // --verify: the output's regions, read back before it is named
  ResumeState state;  // pieces on removable media: what --resume needs of them
};

void ReleaseBlock(const Job& job, CombineRun& run) {
  if (run.block != nullptr) job.platform.Free(run.block);
  run.block = nullptr;
}

// Ends a failed combine: closes what is open, removes the output where
// asked and releases the buffers, leaving for the process's end what an exit
// sees (the partial or the doomed file). Returns the exit code.
int FailRun(const Job& job, CombineRun& run, int code, bool delete_output) {
  // An incomplete file gone on with held its checked pieces before this
  // run: it is kept short, with its record, whatever stopped the run.
  if (run.safe.resumed) delete_output = false;
  if (run.piece != 0) job.files.Close(run.piece);
  run.piece = 0;
  if (run.output != 0) {
    // An output kept short of its size keeps no room past its data.
    if (!delete_output) ReleaseReservation(&run.output_room);
    job.files.Close(run.output);
  }
  run.output = 0;
  if (run.spool != 0) job.files.Close(run.spool);
  run.spool = 0;
  run.safe.handle = 0;
  run.output_room = SpaceReservation();
  // The record of the pieces goes with the output when the output goes.
  EndResumeState(job.files, &run.state, delete_output);
  DropOutput(job.files, &run.safe, job.paths.output_path, delete_output);
  ReleaseTransferBuffer(run.transfer);
  run.transfer = nullptr;
  ReleaseBlock(job, run);
  return code;
}

int FailRun(const Job& job, CombineRun& run, const Outcome& outcome) {
  return FailRun(job, run, outcome.code, outcome.delete_output);
}

// Moves the cursor below the piece's line and bar, so that a failure line
// stands under what was shown.
void LeaveProgressLines(const Job& job) { ConsolePrint(job.settings.counter_bar ? "\n\n" : "\n"); }

void SayCannotCreate(const Job& job, const char* output, int error) {
  ConsolePrint("Cannot create '%s': %s.\n", output, CannotCreateReason(job.files, output, error));
}

// Asks until the output path is free, may be overwritten, or the user aborts.
// An existing piece of the set is never offered for overwriting. *replacing:
// an old file is to be replaced. Only a name that is there is asked about: a
// name that cannot be made for another reason (a read-only folder, no
// descriptors left) is named as that.
Outcome SettleOutputPath(const Job& job, bool* replacing) {
  char* output = job.paths.output_path;
  *replacing = false;
  for (;;) {
    // Looked at, never made to ask (a kill in between would leave it empty
    // under the name); a name that cannot be made for another reason (a
    // read-only folder, no descriptors left) is named as that when the
    // output is created.
    if (!job.platform.NameTaken(output)) break;
    if (IsPieceOfSet(job.files, job.paths, output)) {
      ConsolePrint("Refused: '%s' is a piece of the set being combined; it is never overwritten.\n",
                   output);
      return Failed(1);
    }
    ConsolePrint("There is file which name is same:%s\n", output);
    ConsolePrint("Overwrite(Y)/Change filename(C)/Abort(A):");
    int key = WaitKey();
    if (key == 'Y' || key == 'y') {
      ConsolePrint("Overwrited\n");
      *replacing = true;
      return Done();
    }
    if (key != 'C' && key != 'c') {
      ConsolePrint("Aborted   \n");
      return Failed(1);
    }
    if (!ChangeOutputName(output)) return Failed(1);
    ConsolePrint("Changed filename        :%s\n", output);
  }
  return Done();
}

// A piece name that turns out to be the output itself (a header naming a
// piece that did not exist yet) would be read while written, or be the
// name the output takes at the end.
Outcome RefuseOutputAsPiece(const Job& job, const CombineRun& run) {
  if (job.extras.to_standard_output ||
      !PieceIsOutput(job.files, job.paths.piece_name, job.paths.output_path, run.safe.work_path)) {
    return Done();
  }
  ConsolePrint("Refused: the piece '%s' is the file being combined.\n", job.paths.piece_name);
  return Failed(1, true);
}

// Opens the current piece, asking for the next medium while a removable
// drive lacks it.
Outcome OpenCurrentPiece(const Job& job, CombineRun& run) {
  const Outcome before = RefuseOutputAsPiece(job, run);
  if (!before.ok()) return before;
  switch (OpenPieceAskingForMedia(job.files, job.paths.piece_name, &run.piece, &run.pieces_medium,
                                  &run.output_medium)) {
    case PieceOpen::Opened:
      break;
    case PieceOpen::Missing:
      ConsolePrint("There is no combining source file. '%s'\t\t\t\n", job.paths.piece_name);
      ConsolePrint("Abort combining.    \n");
      return Failed(1, true);
    case PieceOpen::GivenUp:
      return Failed(1);
    case PieceOpen::TooManyOpen:
      // The piece is there; what is written so far is kept, as on a read
      // failure.
      ConsolePrint("Cannot open '%s': too many open files.\n", job.paths.piece_name);
      return Failed(1);
  }
  return RefuseOutputAsPiece(job, run);
}

// With the first piece gone, and no recovery piece beside it on a fixed
// drive, a set that had recovery pieces has lost more than they rebuild:
// piece 2 says how many it had.
void SayRecoveryPiecesGone(const Job& job) {
  if (OnRemovableDrive(job.paths.piece_name)) return;
  const int count = RecoveryCountOfSecondPiece(job);
  if (count == 0) return;
  SayTooManyLost(count + 1, count);
  ConsolePrint("Abort combining.    \n");
}

// Sends the rebuilt file from its spool to standard output, the recorded
// size of it: a spool that ends before (pieces passed unchecked brought
// fewer bytes) is no whole file.
Outcome SendSpool(const Job& job, CombineRun& run, uint8_t* buffer, uint32_t block) {
  const uint64_t size = run.set.reference.size;
  PieceData data = PieceData();
  data.files = &job.files;
  data.piece = run.spool;
  data.entry_size = size;
  CopyPlan plan = CopyPlan();
  plan.block = block;
  plan.step = block;
  plan.bar = BarCadence::kNone;
  plan.room = size;
  plan.piece_all = size;
  plan.file_all = size;
  plan.to_measure = true;
  plan.left = size;
  uint64_t sent = 0;
  const CopyEnd end =
      CopyPieceData(&data, plan, SinkToStandardOutput(&run.stream), 0, buffer, &sent);
  if (end == CopyEnd::kSinkBroken) {
    SayStandardOutputClosed();
    return Failed(1);
  }
  if (end == CopyEnd::kWriteFailed) {
    ConsolePrint("Failure on writing combined file. '%s'\n", job.paths.output_path);
    return Failed(1);
  }
  if (sent < size) {
    SayPiecesShort(sent, size, job.paths.output_path);
    return Failed(1);
  }
  return Done();
}

}  // namespace

int CombinePieces(const Job& job) {
  CombineRun run = CombineRun();
  job.paths.output_path[0] = '\0';
  const bool stream = job.extras.to_standard_output;
  // The file's bytes would land on the screen: a user who forgot the pipe.
  if (stream && job.platform.StandardOutputIsTerminal()) {
    ConsolePrint("Refused writing the file to standard output: it is a terminal.\n");
    return 1;
  }
  run.stream = StreamOutput{&job.platform, false};
  run.transfer = AcquireTransferBuffer(BufferUser::Combine);
  alignas(64) uint8_t small_buffer[kSmallChunk];
  uint8_t* buffer = job.settings.gvram_use ? run.transfer : small_buffer;
  const uint32_t chunk = job.settings.gvram_use ? kLargeChunk : kSmallChunk;
  // Without the block the large chunks go one by one through the transfer
  // buffer, as they always could.
  if (job.settings.gvram_use)
    run.block = static_cast<uint8_t*>(job.platform.AllocZeroed(kBlockBytes));

  WatchMedium(&run.pieces_medium, job.paths.source_dir);
  run.check.on = job.extras.verify;
  // Piece 1 and the set's values, found as the set test finds them.
  StartPiece start;
  if (!OpenSetStart(job, &start) && !(job.extras.resume && OpenLowestPiece(job, &start))) {
    ConsolePrint("No combining source file.  '%s'\t\t\t\t\n", job.paths.piece_name);
    SayRecoveryPiecesGone(job);
    return FailRun(job, run, 1, false);
  }
  run.piece = start.handle;
  // The block most of the set's pieces carry; without a whole one the
  // reference values would be whatever the buffer held before.
  SetView& set = run.set;
  if (!SettleSetView(job, start, &set)) {
    ConsolePrint("Refused combining source file '%s': it has no complete header block.\n",
                 job.paths.piece_name);
    return FailRun(job, run, 1, false);
  }
  std::memcpy(job.header, set.block, kPieceHeaderSize);
  if (!TakeReferenceValues(job, &set.reference)) return FailRun(job, run, 1, false);
  // Piece 1, opened for the set's values, is read on from its header by the
  // loop; any other piece that gave them is read again in its turn.
  if (std::strcmp(start.name, job.paths.piece_name) != 0 || set.recovery_count != 0) {
    job.files.Close(run.piece);
    run.piece = 0;
  }

  const char* output = job.paths.output_path;
  // Standard output has no folder, name, room or old file to settle.
  IncompleteOutput incomplete = IncompleteOutput();
  if (!stream) {
    if (TargetFolderMissing(job.paths.target_path)) return FailRun(job, run, 1, false);
    WatchMedium(&run.output_medium, job.paths.target_path);
    bool replacing = false;
    const Outcome settled = SettleOutputPath(job, &replacing);
    if (!settled.ok()) return FailRun(job, run, settled);
    if (job.extras.resume) {
      const Outcome found = FindIncompleteOutput(job, set, output, &incomplete);
      if (!found.ok()) return FailRun(job, run, found);
    }
    // Gone on with, the incomplete file is the output itself.
    const bool resumed = incomplete.handle != 0;
    if (resumed) {
      const Outcome taken = TakeIncompleteOutput(job, &incomplete, &run.safe, output, replacing);
      if (!taken.ok()) return FailRun(job, run, taken);
    } else {
      SayLeftovers(output);
      const int created = OpenOutput(job.files, &run.safe, output, replacing);
      if (created != 0) {
        SayCannotCreate(job, output, created);
        return FailRun(job, run, 1, false);
      }
    }
    run.output = run.safe.handle;
    // Replacing, the new file needs its room beside the old one; gone on
    // with, only the room of what it lacks.
    const Outcome space =
        CheckCombineSpace(job.files, run.safe.work_path, run.output,
                          set.reference.size - incomplete.kept_bytes, replacing, resumed);
    if (!space.ok()) {
      // A refusal has closed and removed the output already.
      if (space.delete_output) run.output = run.safe.handle = 0;
      return FailRun(job, run, space);
    }
    BeginReservation(&run.output_room, run.output, set.reference.size);
  }

  CombineState state = CombineState::Continue;
  uint64_t total_bytes = 0;
  if (incomplete.kept_pieces != 0) SayResuming(job, incomplete);
  if (incomplete.kept_pieces != 0 && set.recovery_count == 0) {
    // The checked pieces are in the output already; the combine goes on
    // from the next.
    total_bytes = incomplete.kept_bytes;
    if (run.piece != 0) job.files.Close(run.piece);
    run.piece = 0;
    for (int n = 0; n < incomplete.kept_pieces; ++n) {
      AddOutputRegion(&run.check, incomplete.kept[n].length, incomplete.kept[n].crc);
      if (const int code = NextPieceName(job.paths, PieceFolder::kSource))
        return FailRun(job, run, code, false);
    }
    if (incomplete.complete) state = CombineState::Finished;
  }
  // From removable media each piece written is recorded, so that a resumed
  // combine needs no earlier medium again.
  if (set.removable && set.recovery_count == 0 &&
      BeginResumeState(job.files, &run.state, output, set.block, set.reference.size)) {
    for (int n = 1; n <= incomplete.kept_pieces; ++n) {
      RecordPiece(job.files, &run.state, run.output, n, incomplete.kept[n - 1].length,
                  incomplete.kept[n - 1].crc);
    }
  }
  if (!stream) BeginRecordByOffsets(job, set, incomplete, output, run.output, &run.state);
  // job.header stays the set's block; each piece's own goes here, over
  // what the piece before left (a piece cut short within its header keeps
  // the rest).
  uint8_t block[kPieceHeaderSize];
  std::memcpy(block, set.block, kPieceHeaderSize);
  uint32_t header_bytes = 0;
  StreamedSet streamed{false, Done()};
  if (set.recovery_count != 0 && stream) {
    streamed = StreamRecoverySet(job, set, &run.stream, run.block != nullptr ? run.block : buffer,
                                 run.block != nullptr ? kBlockBytes : chunk, chunk);
  }
  if (streamed.streamed) {
    if (!streamed.outcome.ok()) return FailRun(job, run, streamed.outcome);
    state = CombineState::Finished;
    total_bytes = set.reference.size;
  } else if (set.recovery_count != 0 && stream) {
    // Where the set cannot be sent in order, it is rebuilt whole in a
    // nameless spool before any of it goes out.
    run.spool = job.files.OpenScratch();
    if (run.spool == 0) {
      ConsolePrint("Cannot create a work file in the temporary folder.\n");
      return FailRun(job, run, 1, false);
    }
    const Outcome rebuilt = RebuildIntoWorkFile(job, set, run.spool, &run.pieces_medium);
    if (!rebuilt.ok()) return FailRun(job, run, rebuilt);
    const Outcome sent = SendSpool(job, run, run.block != nullptr ? run.block : buffer,
                                   run.block != nullptr ? kBlockBytes : chunk);
    if (!sent.ok()) return FailRun(job, run, sent);
    job.files.Close(run.spool);
    run.spool = 0;
    state = CombineState::Finished;
    total_bytes = set.reference.size;
  } else if (set.recovery_count != 0) {
    // A set with recovery pieces is combined by offsets, rebuilding what is lost.
    const Outcome rebuilt = CombineWithRecovery(
        job, set, run.output, &run.pieces_medium, &run.output_medium, &run.check,
        incomplete.kept_pieces != 0 ? &incomplete.by_offset : nullptr, &run.state);
    if (!rebuilt.ok()) return FailRun(job, run, rebuilt);
    // Written by offsets, the output is the file only at the recorded size:
    // pieces that passed unchecked (N) may have brought fewer bytes.
    FindData written;
    if (FindExactEntry(run.safe.work_path, dos_attr::kAnyFile, &written) == 0 &&
        written.size64 != set.reference.size) {
      SayPiecesShort(written.size64, set.reference.size, output);
      return FailRun(job, run, 1, false);
    }
    state = CombineState::Finished;
    total_bytes = set.reference.size;
  }
  while (state == CombineState::Continue) {
    // Piece 1 may be open already, past the header the set start read.
    const bool kept = run.piece != 0;
    const Outcome opened = kept ? RefuseOutputAsPiece(job, run) : OpenCurrentPiece(job, run);
    if (!opened.ok()) return FailRun(job, run, opened);
    ConsolePrint("Cmb_source file=%s  ->  Target file   =%s%s", job.paths.piece_name, output,
                 job.settings.counter_bar ? "\n" : "\r");
    uint16_t number = 0;
    if (kept) {
      std::memcpy(block, start.block, kPieceHeaderSize);
      header_bytes = start.block_bytes;
      number = GetHeaderPieceNumber(block);
    } else {
      number = ReadPieceHeader(job.files, block, run.piece, &header_bytes);
    }
    if (number == kLastPieceNumber) state = CombineState::Finished;
    if (header_bytes == kPieceHeaderSize) TakePieceEnd(&set, block);
    const bool check = job.settings.file_info_check != 0;
    const HeaderVerdict header = JudgePieceHeader(set, job.file_info, job.paths.piece_counter,
                                                  total_bytes, block, header_bytes);
    // A piece of another set stops the combine before any of its data is
    // in the output; the lines name it while it is the current piece.
    if (check && header.verdict == PieceVerdict::kOtherSet) {
      SayHeaderDifference(job, header.field);
      ConsolePrint("Failure on combinig!\n");
      return FailRun(job, run, 3, true);
    }
    // Pieces renamed out of order carry every field of the set but their
    // number: the output would be scrambled.
    if (check && header.verdict == PieceVerdict::kOutOfPlace) {
      LeaveProgressLines(job);
      ConsolePrint("Combining source file is piece %u of its set, not %d. '%s'\n",
                   GetHeaderPieceNumber(block), job.paths.piece_counter, job.paths.piece_name);
      ConsolePrint("Failure on combinig!\n");
      return FailRun(job, run, 3, true);
    }

    PieceData data;
    if (BeginPieceData(job.files, job.paths.piece_name, run.piece, block, header_bytes, check,
                       &data) != 0) {
      ShowErrorBox("System error       L1120\n", 20, 5);
      return FailRun(job, run, 1, false);
    }
    // A header block that could not be read whole from a piece that holds
    // one is a read failure: its bytes would otherwise go in as data.
    if (header_bytes < kPieceHeaderSize && data.entry_size > header_bytes) {
      LeaveProgressLines(job);
      ConsolePrint("Failure on reading combining source file. '%s'\n", job.paths.piece_name);
      return FailRun(job, run, 1, false);
    }
    // A piece shorter than its header block has lost its number and its
    // CRC with it: damaged, as the set test calls it, not passed over.
    if (check && header.verdict == PieceVerdict::kShortHeader) {
      LeaveProgressLines(job);
      ConsolePrint("Combining source file is damaged (shorter than a header block). '%s'\n",
                   job.paths.piece_name);
      ConsolePrint("Failure on combinig!\n");
      return FailRun(job, run, 3, true);
    }
    uint8_t* const copy_buffer = run.block != nullptr ? run.block : buffer;
    const uint32_t copy_block = run.block != nullptr ? kBlockBytes : chunk;
    if (stream && data.check_crc) {
      const PieceVerdict checked =
          JudgeBeforeSending(set, job.paths.piece_counter, data, false, copy_buffer, copy_block);
      if (checked == PieceVerdict::kCutShort) {
        LeaveProgressLines(job);
        ConsolePrint("Failure on reading combining source file. '%s'\n", job.paths.piece_name);
        return FailRun(job, run, 1, false);
      }
      if (checked == PieceVerdict::kCrcDiffers) {
        LeaveProgressLines(job);
        ConsolePrint("Combining source file's data is damaged (CRC-32 differs). '%s'\n",
                     job.paths.piece_name);
        ConsolePrint("Failure on combinig!\n");
        return FailRun(job, run, 3, true);
      }
    }
    // Bytes nobody checks need not pass through the program: the kernel moves
    // each chunk. The 1 KB chunks keep their reads and writes. Standard
    // output takes them from the program's buffer; a read-back check needs
    // each piece's CRC as written.
    data.sum_crc = run.check.on;
    const bool kernel_copy = !data.check_crc && !data.sum_crc && job.settings.gvram_use && !stream;

    if (job.settings.counter_bar) ConsolePrint("%s", CounterScaleLine(CounterEngine::Combine));
    // Read and written a block at a time; the bar steps by the chunk.
    CopyPlan plan = CopyPlan();
    plan.block = copy_block;
    plan.step = chunk;
    plan.bar = job.settings.counter_bar ? BarCadence::kAfterRead : BarCadence::kNone;
    plan.move = kernel_copy;
    plan.room = UINT64_MAX;
    plan.piece_all = data.entry_size;
    plan.file_all = set.reference.size;
    OutputFile file{run.output, &run.output_room, &job.files};
    uint64_t written = 0;
    const OutputSink sink = stream ? SinkToStandardOutput(&run.stream) : SinkToFile(&file);
    const CopyEnd copied = CopyPieceData(&data, plan, sink, total_bytes, copy_buffer, &written);
    total_bytes += written;
    if (copied == CopyEnd::kSinkBroken) {
      LeaveProgressLines(job);
      SayStandardOutputClosed();
      return FailRun(job, run, 1, false);
    }
    AddOutputRegion(&run.check, written, data.crc);
    if (copied == CopyEnd::kWriteFailed) {
      LeaveProgressLines(job);
      ConsolePrint("Failure on writing combined file. '%s'\n", output);
      return FailRun(job, run, 1, false);
    }
    // A read gives 0 on failure as at the end: a piece that ends before its
    // directory entry says has lost data.
    const PieceVerdict read = JudgePieceData(set, job.paths.piece_counter, data, false);
    if (read == PieceVerdict::kCutShort) {
      LeaveProgressLines(job);
      ConsolePrint("Failure on reading combining source file. '%s'\n", job.paths.piece_name);
      return FailRun(job, run, 1, false);
    }
    if (read == PieceVerdict::kCrcDiffers) {
      LeaveProgressLines(job);
      ConsolePrint("Combining source file's data is damaged (CRC-32 differs). '%s'\n",
                   job.paths.piece_name);
      ConsolePrint("Failure on combinig!\n");
      return FailRun(job, run, 3, true);
    }
    if (job.settings.counter_bar) ClearCounterBar(CounterEngine::Combine);
    job.files.Close(run.piece);
    run.piece = 0;
    if (run.state.handle != 0) {
      // Without a data CRC a piece cannot be checked again: the record ends.
      if (data.check_crc) {
        RecordPiece(job.files, &run.state, run.output, job.paths.piece_counter, written,
                    data.want_crc);
      } else {
        EndResumeState(job.files, &run.state, false);
      }
    }

    if (const int code = NextPieceName(job.paths, PieceFolder::kSource)) {
      return FailRun(job, run, code, false);
    }
    if (!set.size_open && total_bytes >= set.reference.size) state = CombineState::Finished;
  }
  // The last-piece mark came before the recorded size was reached: a piece
  // lost data, and the output is not the divided file.
  if (total_bytes < set.reference.size) {
    SayPiecesShort(total_bytes, set.reference.size, output);
    return FailRun(job, run, 1, false);
  }

  // Complete only once it is whole under its own name, and on its medium
  // where the drive is removable; standard output has nothing to restore.
  const bool finished =
      stream || FinishOutput(job.files, &run.safe, output, job.file_info, &run.check);
  run.output = 0;
  run.output_room = SpaceReservation();
  if (!finished) return FailRun(job, run, 1, false);
  EndResumeState(job.files, &run.state, true);
  ConsolePrint("File[%s] is complited on combining.\t\t\t\t\t\n", output);
  ReleaseTransferBuffer(run.transfer);
  run.transfer = nullptr;
  ReleaseBlock(job, run);
  return 0;
}

}  // namespace karv
