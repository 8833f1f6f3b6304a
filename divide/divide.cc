#include "divide/divide.h"

#include <cstring>

#include "app/command_line.h"
#include "app/divided_name.h"
#include "app/job.h"
#include "app/piece_names.h"
#include "app/run_settings.h"
#include "divide/divide_guards.h"
#include "divide/divide_resume.h"
#include "divide/divide_run.h"
#include "divide/piece_command.h"
#include "divide/piece_plan.h"
#include "divide/piece_verify.h"
#include "divide/recovery_writer.h"
#include "divide/source_fields.h"
#include "divide/stream_source.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/piece_number.h"
#include "pieceset/place_record.h"
#include "pieceset/stream_size.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/error_text.h"
#include "platform/platform.h"
#include "services/create_reason.h"
#include "services/drive_services.h"
#include "services/durable_close.h"
#include "services/file_info.h"
#include "services/medium_watch.h"
#include "services/space_reservation.h"
#include "services/target_folder.h"
#include "services/transfer_buffer.h"
#include "services/vodarn.h"
#include "ui/counter_bar.h"

namespace karv {
namespace {

// Large steps moved together when memory for them can be had: a call each
// way per block instead of per step.
constexpr uint32_t kBlockBytes = kBlockSteps * kTransferChunkMax;

Outcome FailVanished(const Job& job, DivideRun& run) {
  NotePartialFile(nullptr);  // nothing of it is left on disk
  BreakForMessage(run);
  PrintVanished(job.paths.piece_name);
  return Failed(1);
}

// Number 999 marks the last piece: a set cannot go on past it.
Outcome RefuseMorePieces(const Job& job, DivideRun& run) {
  ReleaseReservation(&run.room);
  BreakForMessage(run);
  ConsolePrint("Too many pieces: the set would need more than %u pieces.  '%s'\n",
               static_cast<unsigned>(kMaxPieces), job.paths.piece_name);
  // A stream learns it only with the last number's piece written.
  if (run.stream) return DropStreamPiece(job, run);
  return Failed(1);
}

Outcome AskOverwrite(const Job& job) {
  ConsolePrint("There is file which has same filename at target path.:%s\n", job.paths.piece_name);
  ConsolePrint("Overwrite(Y)/Abort(A)  :");
  int key = WaitKey();
  if (key == 'Y' || key == 'y') {
    ConsolePrint("Overwrite \n");
    return Done();
  }
  ConsolePrint("Aborted   \n");
  return Failed(1);
}

// Creates the piece under its name, or under a temporary one that replaces
// the name once the piece is whole. Later pieces replace files of their
// names without asking; the first only once the question was answered.
Outcome OpenPiece(const Job& job, DivideRun& run) {
  const char* name = job.paths.piece_name;
  const bool first = job.paths.piece_counter == 1;
  const uint32_t seed = job.platform.Now() + static_cast<uint32_t>(job.paths.piece_counter);
  const uint32_t mode = PieceModeOf(job.file_info);
  int error = 0;
  run.piece = CreatePieceFile(job.files, &run.file, name, !first || run.asked, mode, seed, &error);
  if (run.piece == 0 && error == dos_error::kFileExists && first && !run.asked) {
    // Taken since it was looked at: the question comes now.
    const Outcome answer = AskOverwrite(job);
    if (!answer.ok()) return answer;
    run.asked = true;
    run.piece = CreatePieceFile(job.files, &run.file, name, true, mode, seed, &error);
  }
  if (run.piece == 0) {
    if (!first) BreakForMessage(run);
    ConsolePrint("Cannot create '%s': %s.\n", name, CannotCreateReason(job.files, name, error));
    return Failed(1);
  }
  if (!run.file.replacing) NotePartialFile(name);
  return Done();
}

// After the piece is closed: a replacing piece takes its name, which on a
// removable drive goes to the medium too.
Outcome NamePiece(const Job& job, DivideRun& run) {
  const int rc = NamePieceFile(&run.file, job.paths.piece_name, run.flush);
  if (rc == kNameNotFlushed) return FailWrite(job, run);
  if (rc != 0) {
    BreakForMessage(run);
    ConsolePrint("Cannot replace '%s': %s.\n", job.paths.piece_name, ErrorText(rc));
    return Failed(1);
  }
  return Done();
}

// Pieces of an older, longer set of the same name that follow the last
// piece written are named in one line, never removed: the user decides.
void NameOlderPieces(const Job& job) {
  char first[3 * (kTextMax + 1)];
  char last[sizeof first];
  char name[sizeof first];
  int count = 0;
  for (int n = job.paths.piece_counter; n <= static_cast<int>(kLastPieceNumber); ++n) {
    PieceNameOf(job.paths, PieceFolder::kTarget, n, name, sizeof name);
    if (!job.files.NameIsTaken(name)) break;
    std::memcpy(count == 0 ? first : last, name, sizeof name);
    ++count;
  }
  if (count == 1) ConsolePrint("An older piece of this name is left: '%s'.\n", first);
  if (count > 1) ConsolePrint("Older pieces of this name are left: '%s' to '%s'.\n", first, last);
}

// Writes one piece; *last tells whether it was the last.
Outcome WriteOnePiece(const Job& job, DivideRun& run, bool* last_piece) {
  const char* target = job.paths.target_path;
  const bool by_free_space = run.plan.sizing == PieceSizing::kFreeSpace;
  uint32_t free_kb = 0;
  if (by_free_space) {
    const Outcome free =
        FreeSpaceKb(target, &free_kb, &run.medium, LeastFreeKb(run.plan, run.remaining));
    if (!free.ok()) return free;
  }
  const PieceSize planned = SizeOfPiece(run.plan, free_kb);
  const uint32_t k = planned.kb;
  // On a fixed drive the piece's room must be free (a size in bytes rounded
  // up to a kilobyte): no medium can follow.
  if (!OnRemovableDrive(target)) {
    uint32_t room_kb = 0;
    const Outcome free = FreeSpaceKb(target, &room_kb);
    if (!free.ok()) return free;
    if (room_kb < k) {
      ConsolePrint("Too short free area on target drive.   \n");
      return Failed(1);
    }
  }
  const uint64_t piece_size = planned.bytes;
  bool last = piece_size >= run.remaining;
  // A stream's piece 999 is refused only if the stream goes on past it.
  if (!run.stream && DataPiecesRunOut(job.paths.piece_counter, last))
    return RefuseMorePieces(job, run);
  const Outcome opened = OpenPiece(job, run);
  if (!opened.ok()) return opened;
  const uint64_t data_bytes = last ? run.remaining : piece_size;
  run.piece_planned = data_bytes;
  BeginReservation(&run.room, run.piece, kPieceHeaderSize + data_bytes);
  SetHeaderPieceNumber(job.header, DataPieceNumber(job.paths.piece_counter, last));
  SetPlaceDataOffset(job.header, run.size - run.remaining);
  // Until it is whole a stream's piece claims its end as a full one: cut
  // short it reads as damaged, never as the end of a shorter set.
  if (run.stream) SetHeaderSize64(job.header, run.size - run.remaining + data_bytes);
  if (WritePieceHeader(job.files, job.header, run.piece) != kPieceHeaderSize)
    return FailWrite(job, run);
  run.piece_bytes = kPieceHeaderSize;
  run.crc = 0;
  run.medium_full = false;

  ConsolePrint("Div.targetfile =%s  <-  Source file    =%s\r", job.paths.piece_name,
               job.paths.source_path);
  if (job.settings.counter_bar != 0) {
    ConsolePrint("\n");
    ConsoleText(CounterScaleLine(CounterEngine::Divide));
    run.bar_shown = true;
  }

  // Sized in kilobytes, the bar measures a piece in whole kilobytes: K, or
  // for the last piece its kilobytes rounded down, plus one. Sized in bytes,
  // it measures the bytes planned.
  // A stream's pieces are measured in bytes: its end is not known ahead.
  run.whole_kb = run.plan.sizing != PieceSizing::kExactBytes && !run.stream;
  run.piece_all = data_bytes;
  if (run.whole_kb) {
    uint32_t piece_total = k;
    if ((static_cast<uint64_t>(k) << 10) > run.remaining) {
      piece_total = static_cast<uint32_t>(run.remaining >> 10) + 1;
    }
    run.piece_all = static_cast<uint64_t>(piece_total) << 10;
  }
  run.by_free_space = by_free_space;
  const Outcome copied = CopyPiece(job, run);
  if (!copied.ok()) return copied;
  if (run.stream) {
    // Full, the piece is the last only if nothing follows it.
    if (!run.end_of_source && !run.medium_full) ReadAhead(job, run);
    if (job.platform.StreamFailed(run.source)) return FailStreamRead(job, run);
    last = run.end_of_source;
    // Its size fields hold where it ends: the whole size in the last piece.
    SetHeaderSize64(job.header, run.size - run.remaining);
  }
  // Cut short by its medium, the piece is not the last after all.
  if (run.medium_full) last = false;
  // Known only now, whether it is the last decides its number.
  if (run.stream || run.medium_full) {
    if (DataPiecesRunOut(job.paths.piece_counter, last)) return RefuseMorePieces(job, run);
    SetHeaderPieceNumber(job.header, DataPieceNumber(job.paths.piece_counter, last));
  }
  // The header goes out before the data, its data CRC only once the data is
  // known: the block is written again in place.
  SetExtensionDataCrc(job.header, run.crc);
  if (job.files.WriteAt(job.header, kPieceHeaderSize, 0, run.piece) != kPieceHeaderSize) {
    return FailWrite(job, run);
  }

  if (run.bar_shown) ClearCounterBar(CounterEngine::Divide);
  run.bar_shown = false;
  // A piece the source ended in (the last, or one cut short) keeps no room
  // past its data.
  if (run.end_of_source || run.medium_full) ReleaseReservation(&run.room);
  // A piece counts as written once it still has a name, its close succeeded
  // (which can be the first to hear of a failed write), and on a removable
  // drive its data and its folder entry are on the medium.
  const FinishResult finished =
      FinishWrittenPiece(job.files, run.piece, run.file.work_path, run.flush, run.file.replacing);
  run.piece = 0;
  run.room = SpaceReservation();
  if (finished == FinishResult::Vanished) return FailVanished(job, run);
  if (finished != FinishResult::Done) return FailWrite(job, run);
  const Outcome named = NamePiece(job, run);
  if (!named.ok()) return named;
  const Outcome verified = VerifyDataPiece(job, run);
  if (!verified.ok()) return verified;
  // A file that ended before its size leaves its piece incomplete: it stays
  // named, and it is none the command may take (the run stops on it). A
  // stream's end is its size. A finished piece is the command's before the
  // recovery pieces' end of it may stop the run (their limit): with a
  // command their parity is kept as the data went by, the piece itself no
  // longer needed.
  const bool finished_piece = !run.end_of_source || run.remaining == 0 || run.stream;
  NotePartialFile(finished_piece ? nullptr : job.paths.piece_name);
  PiecesWritten written;
  written.data = job.paths.piece_counter;
  if (finished_piece) {
    const Outcome commanded =
        RunPieceCommand(job, job.paths.piece_name, written, last || run.end_of_source);
    if (!commanded.ok()) return commanded;
  }
  const Outcome ended =
      RecoveryEndPiece(job, &run.recovery, job.paths.piece_counter,
                       run.piece_bytes - kPieceHeaderSize, run.crc, last || run.end_of_source);
  if (!ended.ok()) {
    // The command may have taken the pieces away: say which there are.
    if (finished_piece && job.extras.exec != nullptr) NamePiecesWritten(job.paths, written);
    return ended;
  }
  if (const int code = NextPieceName(job.paths, PieceFolder::kTarget)) return Failed(code);
  *last_piece = last;
  return Done();
}

// The recovery pieces' work file holds RecoveryWorkFileRows rows of the
// longest piece (none: nothing to ask): with a fixed piece size that is
// known now, and a temporary folder without that much room is named before
// piece 1 is written. Sized by free space the longest piece is not known; a
// folder that cannot be asked is left to the work file's own failure line.
Outcome RefuseFullScratch(const Job& job, const DivideRun& run) {
  const int rows = RecoveryWorkFileRows(job);
  if (rows == 0 || run.plan.sizing == PieceSizing::kFreeSpace) return Done();
  const uint64_t each = SizeOfPiece(run.plan, 0).bytes;
  const uint64_t longest = each < run.size ? each : run.size;
  const uint64_t needed = longest * static_cast<uint64_t>(rows);
  uint64_t free_bytes = 0;
  if (job.platform.ScratchSpace(&free_bytes) != 0 || free_bytes >= needed) return Done();
  ConsolePrint(
      "Too little room in the temporary folder for the recovery pieces' work file: %llu bytes "
      "needed, %llu free.\n",
      static_cast<unsigned long long>(needed), static_cast<unsigned long long>(free_bytes));
  return Failed(1);
}

// Refuses what a divide must not start on, before a question is asked or a
// byte written; sets run.size to the source's and the job's header block.
Outcome Prepare(const Job& job, DivideRun& run) {
  const char* source = job.paths.source_path;
  run.stream = SourceIsStream(job, source);
  // A stream is read once: the kept pieces could not be checked against it.
  if (run.stream && job.extras.resume) {
    ConsolePrint("Cannot resume: '%s' is a stream, read once; divide it anew.\n", source);
    return Failed(1);
  }
  if (run.stream) return PrepareStream(job, run);
  if (job.files.FileExists(source) == 0) {
    ConsolePrint("No source file for divide. '%s'\n", source);
    ConsolePrint("Usage is show with ' karv -h '.\n");
    return Failed(1);
  }
  job.files.ReadFileInfo(source, &job.file_info);

  // Everything that would make a set lie or eat its own source is refused
  // before a question is asked or a byte written.
  Outcome refused = RefuseUnfitSource(source, &run.size, GivenFileName(job.extras));
  if (!refused.ok()) return refused;
  job.file_info.size = static_cast<uint32_t>(run.size);
  // The pieces take their permission bits from it.
  const int stamp = job.files.ReadFileStamp(source, &job.file_info);
  if (stamp != 0) {
    ConsolePrint("Cannot read the mode and date of '%s': %s.\n", source, ErrorText(stamp));
    return Failed(1);
  }
  // With recovery pieces a piece's data is a shard, which has a cap of its
  // own: the pieces are counted as they will be written.
  run.plan = PlanPieces(job);
  const PieceSize each = SizeOfPiece(run.plan, 0);
  if (run.plan.sizing == PieceSizing::kExactBytes) {
    refused = RefuseTooManyPieceBytes(source, run.size, each.bytes);
  } else if (run.plan.sizing == PieceSizing::kFixedKb) {
    refused = RefuseTooManyPieces(source, run.size, each.kb);
  }
  if (!refused.ok()) return refused;
  const uint32_t pieces = run.plan.sizing == PieceSizing::kFreeSpace
                              ? kMaxPieces
                              : static_cast<uint32_t>(PlannedPieces(run.plan, run.size));
  refused = RefuseSourceAsPiece(job.files, job.paths, source, pieces, job.extras.recovery);
  if (!refused.ok()) return refused;
  refused = BeginRecovery(job, &run.recovery, run.plan, run.size);
  if (!refused.ok()) return refused;
  refused = RefuseFullScratch(job, run);
  if (!refused.ok()) return refused;

  if (BuildHeaderTemplate(job, run.size) != 0) {
    ConsolePrint("Wrong filename for divide. '%s'\n", source);
    return Failed(1);
  }
  return Done();
}

// The divide from its first refusal to its last line.
Outcome Divide(const Job& job, DivideRun& run) {
  const char* source = job.paths.source_path;
  const Outcome prepared = Prepare(job, run);
  if (!prepared.ok()) return prepared;
  run.remaining = run.size;
  // Standard input is taken before any question, so that its keys come
  // from the terminal and never from the data.
  if (run.stream && IsStandardInputPath(source)) {
    const Outcome opened = OpenStreamSource(job, run);
    if (!opened.ok()) return opened;
  }
  if (!run.stream) run.source = job.files.Open(source, "rb");
  if (run.source == 0 && !run.stream) {
    ConsolePrint("Wrong filename for divide. '%s'\n", source);
    return Failed(1);
  }
  if (TargetFolderMissing(job.paths.target_path)) return Failed(1);
  run.flush = NeedsFlush(job.paths.target_path);
  WatchMedium(&run.medium, job.paths.target_path);
  run.recovery.medium = &run.medium;
  run.recovery.flush = run.flush;
  bool complete = false;
  if (job.extras.resume) {
    const Outcome resumed = ResumeDivide(job, run, &complete);
    if (!resumed.ok()) return resumed;
  }
  if (!run.asked && job.files.NameIsTaken(job.paths.piece_name)) {
    const Outcome answer = AskOverwrite(job);
    if (!answer.ok()) return answer;
    run.asked = true;
  }
  // A FIFO's open waits for its writer: only once nothing else is to be asked.
  if (run.stream && run.source == 0) {
    const Outcome opened = OpenStreamSource(job, run);
    if (!opened.ok()) return opened;
  }
  // Without the block the large steps go one by one through the transfer
  // buffer, as they always could.
  if (job.settings.gvram_use != 0)
    run.block = static_cast<uint8_t*>(job.platform.AllocZeroed(kBlockBytes));

  while (!complete) {
    bool last = false;
    const Outcome written = WriteOnePiece(job, run, &last);
    if (!written.ok()) return written;
    if (last || run.end_of_source) {
      if (run.remaining != 0 && !run.stream) {
        // The source gave fewer bytes than its size: the set would lie.
        BreakForMessage(run);
        ConsolePrint("Source file could not be read to its end.  '%s'\n", source);
        return Failed(1);
      }
      break;
    }
  }
  job.files.Close(run.source);
  run.source = 0;
  const Outcome recovered = WriteRecoveryPieces(job, &run.recovery);
  if (!recovered.ok()) return recovered;
  ConsolePrint("File [%s] divide complited\t\t\t\t\t\n", source);
  NameOlderPieces(job);
  // The stub refuses to rebuild a file over its own running first piece.
  if (DosNameIsThePieces(job.paths, DividedFileName(job.paths, job.extras))) {
    ConsolePrint(
        "Under DOS rebuild this set into another folder (%s C:\\OUT\\): the file has "
        "its first piece's name.\n",
        job.paths.base_name);
  }
  return Done();
}

// What a divide holds goes, however it ended; a piece left open stays on
// the target as it is, and stays named for the end of the run.
void EndRun(const Job& job, DivideRun& run) {
  if (run.piece != 0) job.files.Close(run.piece);
  run.piece = 0;
  DropPieceFile(&run.file);
  if (run.source != 0) job.files.Close(run.source);
  run.source = 0;
  CloseRecovery(job.files, &run.recovery);
  if (run.carry != nullptr) job.platform.Free(run.carry);
  run.carry = nullptr;
  if (run.block != nullptr) job.platform.Free(run.block);
  run.block = nullptr;
  ReleaseTransferBuffer(run.transfer);
  run.transfer = nullptr;
}

}  // namespace

int BuildHeaderTemplate(const Job& job, uint64_t size) {
  uint8_t* h = job.header;
  LoadStubTemplate(h);
  SetHeaderPieceNumber(h, static_cast<uint16_t>(job.paths.piece_counter));
  SetHeaderDivideTime(h, job.platform.Now());
  SetHeaderVersion(h);
  // A name the field cannot hold, or that DOS does not accept, goes whole
  // into the record; the field gets a short name the stub can rebuild under.
  // The piece names of a DOS-named set are made from the same field name.
  const char* name = DividedFileName(job.paths, job.extras);
  const char* long_name = NameNeedsRecord(name) ? name : nullptr;
  char field_name[kHeaderNameSize];
  HeaderFieldNameOf(name, field_name);
  ExtensionRecord record;
  if (BuildExtensionRecord(size, 0, long_name, &record) != 0) return 1;
  record.recovery_count = static_cast<uint8_t>(job.extras.recovery);
  WriteExtensionRecord(h, record);
  // The field at 0x086 keeps the low 32 bits, the record the rest; the
  // stamp (the mode and the exact time for the host) follows the record.
  SetSourceFields(h, job.file_info, size);
  // Where each piece's data begins, set piece by piece; it needs the stamp
  // record before it.
  WritePlaceRecord(h, BuildPlaceRecord(0));
  return SetHeaderName(h, field_name);
}

uint32_t WritePieceHeader(const Vodarn& files, const uint8_t* header, Handle piece) {
  return files.Write(header, 1, kPieceHeaderSize, piece);
}

int DividePieces(const Job& job) {
  DivideRun run = DivideRun();
  run.transfer = AcquireTransferBuffer(BufferUser::Divide);
  const Outcome outcome = Divide(job, run);
  EndRun(job, run);
  return outcome.code;
}

}  // namespace karv
