#include "combine/combine.h"

#include <cstdint>

#include "app/command_line.h"
#include "app/job.h"
#include "app/run_settings.h"
#include "combine/combine_reference.h"
#include "combine/output_name.h"
#include "combine/rebuild.h"
#include "combine/recovery_set.h"
#include "combine/verify.h"
#include "divide/counter_bar.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "services/drive_services.h"
#include "services/find_entry.h"
#include "services/file_info.h"
#include "services/space_reservation.h"
#include "services/transfer_buffer.h"
#include "services/vodarn.h"
#include "wq4/boxes.h"

namespace karv {

namespace {

constexpr uint32_t kLargeChunk = 0x8000;
constexpr uint32_t kSmallChunk = 1024;
// Search attributes for a piece's own entry: normal, read-only, hidden,
// system and archive files.
constexpr uint8_t kPieceSearch = dos_attr::kAnyFile;
// Blanks one prompt line, back to its start, then up one line.
constexpr char kPromptBlank[] =
    "                                                                             \r\x1bM";

// What one running combine holds, on its stack, so that every way out can
// let it go.
struct CombineRun {
  uint8_t* transfer;
  Handle piece;               // the piece open for reading; 0 when none
  Handle output;
  SpaceReservation output_room;  // the output's blocks, set aside ahead of its writes
  CombineReference reference;    // the first piece's values
};

// Ends the combine: closes what is open, removes the output where asked,
// releases the buffer and ends the process.
[[noreturn]] void EndCombine(const Job& job, CombineRun& run, int code, bool delete_output) {
  if (run.piece != 0) VodarnClose(run.piece);
  run.piece = 0;
  if (run.output != 0) {
    // An output kept short of its size keeps no room past its data.
    if (!delete_output) ReleaseReservation(&run.output_room);
    VodarnClose(run.output);
  }
  run.output = 0;
  run.output_room = SpaceReservation();
  if (delete_output) DeleteFile(job.paths.source_path);
  ReleaseTransferBuffer(run.transfer);
  run.transfer = nullptr;
  ExitProgram(code);
}

// Moves the cursor below the piece's line and bar, so that a failure line
// stands under what was shown.
void LeaveProgressLines(const Job& job) { ConsolePrint(job.settings.counter_bar ? "\n\n" : "\n"); }

// Asks until the output path is free, may be overwritten, or the user aborts.
// An existing piece of the set is never offered for overwriting.
void SettleOutputPath(const Job& job, CombineRun& run) {
  char* output = job.paths.source_path;
  while (FileExists(output) != 0) {
    if (IsPieceOfSet(job.paths, output)) {
      ConsolePrint("Refused: '%s' is a piece of the set being combined; it is never overwritten.\n",
                   output);
      EndCombine(job, run, 1, false);
    }
    ConsolePrint("There is file which name is same:%s\n", output);
    ConsolePrint("Overwrite(Y)/Change filename(C)/Abort(A):");
    int key = WaitKey();
    if (key == 'Y' || key == 'y') {
      ConsolePrint("Overwrited\n");
      return;
    }
    if (key != 'C' && key != 'c') {
      ConsolePrint("Aborted   \n");
      EndCombine(job, run, 1, false);
    }
    ChangeOutputName(output);
    ConsolePrint("Changed filename        :%s\n", output);
  }
}

// Opens the current piece, asking for the next medium while a removable
// drive lacks it.
void OpenCurrentPiece(const Job& job, CombineRun& run) {
  for (;;) {
    run.piece = VodarnOpen(job.paths.piece_name, "rb");
    if (run.piece != 0) break;
    ConsolePrint("There is no combining source file. '%s'\t\t\t\n", job.paths.piece_name);
    if (DriveRemovable(DriveOfPath(job.paths.piece_name), job.paths.piece_name) !=
        RemovableCheck::Removable) {
      ConsolePrint("Abort combining.    \n");
      EndCombine(job, run, 1, true);
    }
    ConsolePrint("Change media .            \n");
    ConsolePrint("Restart[Return]  Abort[Space]              \n");
    if (WaitKey() == ' ') EndCombine(job, run, 1, false);
    for (int i = 0; i < 3; ++i) ConsolePrint("%s", kPromptBlank);
  }
  // A piece name that turns out to be the output itself (created under a
  // piece's name that did not exist yet) would be read while written.
  if (VodarnSameFile(job.paths.piece_name, job.paths.source_path)) {
    ConsolePrint("Refused: the piece '%s' is the file being combined.\n", job.paths.piece_name);
    EndCombine(job, run, 1, true);
  }
}

}  // namespace

int CombinePieces() { return CombinePieces(ProcessJob()); }

int CombinePieces(const Job& job) {
  CombineRun run = CombineRun();
  run.transfer = AcquireTransferBuffer(BufferUser::Combine);
  alignas(64) uint8_t small_buffer[kSmallChunk];
  uint8_t* buffer = job.settings.gvram_use ? run.transfer : small_buffer;
  const uint32_t chunk = job.settings.gvram_use ? kLargeChunk : kSmallChunk;

  run.piece = OpenReferencePiece(job);
  if (run.piece == 0) {
    ConsolePrint("No combining source file.  '%s'\t\t\t\t\n", job.paths.piece_name);
    EndCombine(job, run, 1, false);
  }
  uint32_t header_bytes = 0;
  ReadPieceHeader(job.header, run.piece, &header_bytes);
  VodarnClose(run.piece);
  run.piece = 0;
  // Without a whole header block the reference values would be whatever the
  // buffer held before.
  if (header_bytes != kPieceHeaderSize) {
    ConsolePrint("Refused combining source file '%s': it has no complete header block.\n",
                 job.paths.piece_name);
    EndCombine(job, run, 1, false);
  }
  TakeReferenceValues(job, &run.reference);

  SettleOutputPath(job, run);
  const char* output = job.paths.source_path;
  run.output = VodarnOpen(output, "wb");
  if (run.output == 0) {
    ConsolePrint("Combining file's name is wrong '%s'\n", output);
    EndCombine(job, run, 1, false);
  }
  CheckCombineSpace(output, run.output, run.reference.size);
  BeginReservation(&run.output_room, run.output, run.reference.size);

  CombineState state = CombineState::Continue;
  uint64_t total_bytes = 0;
  if (SetRecoveryCount(job.header) != 0) {
    // A set with recovery pieces is combined by offsets, rebuilding what is lost.
    const RebuildOutcome rebuilt = CombineWithRecovery(job, run.output, run.reference.size);
    if (rebuilt.code != 0) EndCombine(job, run, rebuilt.code, rebuilt.delete_output);
    state = CombineState::Finished;
    total_bytes = run.reference.size;
  }
  while (state == CombineState::Continue) {
    if (job.settings.file_info_check && VerifyPieceHeader(job, run.reference) != 0) {
      ConsolePrint("Failure on combinig!\n");
      EndCombine(job, run, 3, true);
    }
    OpenCurrentPiece(job, run);
    ConsolePrint("Cmb_source file=%s  ->  Target file   =%s%s", job.paths.piece_name, output,
                 job.settings.counter_bar ? "\n" : "\r");
    if (ReadPieceHeader(job.header, run.piece, &header_bytes) == kLastPieceNumber) state = CombineState::Finished;
    // Pieces renamed out of order carry every field of the set but their
    // number: the output would be scrambled.
    if (job.settings.file_info_check && header_bytes == kPieceHeaderSize) {
      const uint16_t number = GetHeaderPieceNumber(job.header);
      if (number != kLastPieceNumber && number != job.paths.piece_counter) {
        LeaveProgressLines(job);
        ConsolePrint("Combining source file is piece %u of its set, not %d. '%s'\n", number,
                     job.paths.piece_counter, job.paths.piece_name);
        ConsolePrint("Failure on combinig!\n");
        EndCombine(job, run, 3, true);
      }
    }

    FindData entry;
    if (FindExactEntry(job.paths.piece_name, kPieceSearch, &entry) != 0) {
      ShowErrorBox("System error       L1120\n", 20, 5);
      EndCombine(job, run, 1, false);
    }
    const uint64_t piece_size = entry.size64;
    // The piece's data CRC, when its own header block came whole and
    // carries a valid record; a shorter read left another piece's block.
    ExtensionRecord record;
    const bool check_crc = job.settings.file_info_check && header_bytes == kPieceHeaderSize &&
                           ReadExtensionRecord(job.header, &record) &&
                           (record.flags & kExtensionHasDataCrc) != 0;
    uint32_t crc = 0;
    // Bytes nobody checks need not pass through the program: the kernel moves
    // each chunk. The 1 KB chunks keep their reads and writes.
    const bool kernel_copy = !check_crc && job.settings.gvram_use;

    uint64_t piece_bytes = 0;
    if (job.settings.counter_bar) ConsolePrint("%s", CounterScaleLine(CounterEngine::Combine));
    for (;;) {
      if (job.settings.counter_bar) {
        DrawCounterBar(piece_bytes, piece_size, total_bytes, run.reference.size);
      }
      ReserveAhead(&run.output_room, total_bytes);
      uint32_t got;
      uint32_t put = 0;
      if (kernel_copy) {
        CopyCount moved = VodarnCopy(run.piece, run.output, chunk, buffer, chunk);
        got = moved.read;
        put = moved.written;
      } else {
        got = VodarnRead(buffer, 1, chunk, run.piece);
        if (got != 0) {
          if (check_crc) crc = Crc32Update(crc, buffer, got);
          put = VodarnWrite(buffer, 1, got, run.output);
        }
      }
      if (got == 0) break;
      if (put != got) {
        LeaveProgressLines(job);
        ConsolePrint("Failure on writing combined file. '%s'\n", output);
        EndCombine(job, run, 1, false);
      }
      piece_bytes += got;
      total_bytes += got;
    }
    // A read gives 0 on failure as at the end: a piece that ends before its
    // directory entry says has lost data.
    if (header_bytes + piece_bytes < piece_size) {
      LeaveProgressLines(job);
      ConsolePrint("Failure on reading combining source file. '%s'\n", job.paths.piece_name);
      EndCombine(job, run, 1, false);
    }
    if (check_crc && crc != record.data_crc) {
      LeaveProgressLines(job);
      ConsolePrint("Combining source file's data is damaged (CRC-32 differs). '%s'\n",
                   job.paths.piece_name);
      ConsolePrint("Failure on combinig!\n");
      EndCombine(job, run, 3, true);
    }
    if (job.settings.counter_bar) ClearCounterBar(CounterEngine::Combine);
    VodarnClose(run.piece);
    run.piece = 0;

    NextPieceName(job.paths, PieceSide::CombineSide);
    if (total_bytes >= run.reference.size) state = CombineState::Finished;
  }
  // The last piece's header must belong to the set too, else a last piece
  // of another set would end the output unnoticed.
  if (job.settings.file_info_check && VerifyPieceHeader(job, run.reference) != 0) {
    ConsolePrint("Failure on combinig!\n");
    EndCombine(job, run, 3, true);
  }
  // The last-piece mark came before the recorded size was reached: a piece
  // lost data, and the output is not the divided file.
  if (total_bytes < run.reference.size) {
    ConsolePrint("\nFailure on combinig: the pieces hold %llu of the file's %llu bytes.  '%s'\n",
                 static_cast<unsigned long long>(total_bytes),
                 static_cast<unsigned long long>(run.reference.size), output);
    EndCombine(job, run, 1, false);
  }

  VodarnClose(run.output);
  run.output = 0;
  run.output_room = SpaceReservation();
  WriteFileInfo(output, job.file_info);
  ConsolePrint("File[%s] is complited on combining.\t\t\t\t\t\n", output);
  ReleaseTransferBuffer(run.transfer);
  run.transfer = nullptr;
  return 0;
}

}  // namespace karv
