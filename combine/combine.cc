#include "combine/combine.h"

#include <cstdint>

#include "app/command_line.h"
#include "app/run_settings.h"
#include "combine/combine_reference.h"
#include "combine/output_name.h"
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

// What the running combine holds, so that every way out can let it go.
uint8_t* g_transfer;
Handle g_output;
SpaceReservation g_output_room;  // the output's blocks, set aside ahead of its writes

// Ends the combine: closes what is open, removes the output where asked,
// releases the buffer and ends the process.
[[noreturn]] void EndCombine(int code, bool delete_output) {
  if (g_combine_piece != 0) VodarnClose(g_combine_piece);
  g_combine_piece = 0;
  if (g_output != 0) {
    // An output kept short of its size keeps no room past its data.
    if (!delete_output) ReleaseReservation(&g_output_room);
    VodarnClose(g_output);
  }
  g_output = 0;
  g_output_room = SpaceReservation();
  if (delete_output) DeleteFile(g_job_paths.source_path);
  ReleaseTransferBuffer(g_transfer);
  g_transfer = nullptr;
  ExitProgram(code);
}

// Moves the cursor below the piece's line and bar, so that a failure line
// stands under what was shown.
void LeaveProgressLines() { ConsolePrint(g_run_settings.counter_bar ? "\n\n" : "\n"); }

// Asks until the output path is free, may be overwritten, or the user aborts.
// An existing piece of the set is never offered for overwriting.
void SettleOutputPath() {
  char* output = g_job_paths.source_path;
  while (FileExists(output) != 0) {
    if (IsPieceOfSet(output)) {
      ConsolePrint("Refused: '%s' is a piece of the set being combined; it is never overwritten.\n",
                   output);
      EndCombine(1, false);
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
      EndCombine(1, false);
    }
    ChangeOutputName(output);
    ConsolePrint("Changed filename        :%s\n", output);
  }
}

// Opens the current piece, asking for the next medium while a removable
// drive lacks it.
void OpenCurrentPiece() {
  for (;;) {
    g_combine_piece = VodarnOpen(g_job_paths.piece_name, "rb");
    if (g_combine_piece != 0) break;
    ConsolePrint("There is no combining source file. '%s'\t\t\t\n", g_job_paths.piece_name);
    if (DriveRemovable(DriveOfPath(g_job_paths.piece_name), g_job_paths.piece_name) !=
        RemovableCheck::Removable) {
      ConsolePrint("Abort combining.    \n");
      EndCombine(1, true);
    }
    ConsolePrint("Change media .            \n");
    ConsolePrint("Restart[Return]  Abort[Space]              \n");
    if (WaitKey() == ' ') EndCombine(1, false);
    for (int i = 0; i < 3; ++i) ConsolePrint("%s", kPromptBlank);
  }
  // A piece name that turns out to be the output itself (created under a
  // piece's name that did not exist yet) would be read while written.
  if (VodarnSameFile(g_job_paths.piece_name, g_job_paths.source_path)) {
    ConsolePrint("Refused: the piece '%s' is the file being combined.\n", g_job_paths.piece_name);
    EndCombine(1, true);
  }
}

}  // namespace

int CombinePieces() {
  // What a command ended by an exit held (a simulated exit under test) went
  // with that exit.
  g_transfer = nullptr;
  g_combine_piece = 0;
  g_output = 0;
  g_output_room = SpaceReservation();

  g_transfer = AcquireTransferBuffer(BufferUser::Combine);
  alignas(64) uint8_t small_buffer[kSmallChunk];
  uint8_t* buffer = g_run_settings.gvram_use ? g_transfer : small_buffer;
  const uint32_t chunk = g_run_settings.gvram_use ? kLargeChunk : kSmallChunk;

  g_combine_piece = VodarnOpen(g_job_paths.piece_name, "rb");
  if (g_combine_piece == 0) {
    ConsolePrint("No combining source file.  '%s'\t\t\t\t\n", g_job_paths.piece_name);
    EndCombine(1, false);
  }
  uint32_t header_bytes = 0;
  ReadPieceHeader(&header_bytes);
  VodarnClose(g_combine_piece);
  g_combine_piece = 0;
  // Without a whole header block the reference values would be whatever the
  // buffer held before.
  if (header_bytes != kPieceHeaderSize) {
    ConsolePrint("Refused combining source file '%s': it has no complete header block.\n",
                 g_job_paths.piece_name);
    EndCombine(1, false);
  }
  TakeReferenceValues();

  SettleOutputPath();
  const char* output = g_job_paths.source_path;
  g_output = VodarnOpen(output, "wb");
  if (g_output == 0) {
    ConsolePrint("Combining file's name is wrong '%s'\n", output);
    EndCombine(1, false);
  }
  CheckCombineSpace(output, g_output, g_combine_reference.size);
  BeginReservation(&g_output_room, g_output, g_combine_reference.size);

  CombineState state = CombineState::Continue;
  uint64_t total_bytes = 0;
  while (state == CombineState::Continue) {
    if (g_run_settings.file_info_check && VerifyPieceHeader() != 0) {
      ConsolePrint("Failure on combinig!\n");
      EndCombine(3, true);
    }
    OpenCurrentPiece();
    ConsolePrint("Cmb_source file=%s  ->  Target file   =%s%s", g_job_paths.piece_name, output,
                 g_run_settings.counter_bar ? "\n" : "\r");
    if (ReadPieceHeader(&header_bytes) == kLastPieceNumber) state = CombineState::Finished;
    // Pieces renamed out of order carry every field of the set but their
    // number: the output would be scrambled.
    if (g_run_settings.file_info_check && header_bytes == kPieceHeaderSize) {
      const uint16_t number = GetHeaderPieceNumber(g_piece_header);
      if (number != kLastPieceNumber && number != g_job_paths.piece_counter) {
        LeaveProgressLines();
        ConsolePrint("Combining source file is piece %u of its set, not %d. '%s'\n", number,
                     g_job_paths.piece_counter, g_job_paths.piece_name);
        ConsolePrint("Failure on combinig!\n");
        EndCombine(3, true);
      }
    }

    FindData entry;
    if (FindExactEntry(g_job_paths.piece_name, kPieceSearch, &entry) != 0) {
      ShowErrorBox("System error       L1120\n", 20, 5);
      EndCombine(1, false);
    }
    const uint64_t piece_size = entry.size64;
    // The piece's data CRC, when its own header block came whole and
    // carries a valid record; a shorter read left another piece's block.
    ExtensionRecord record;
    const bool check_crc = g_run_settings.file_info_check && header_bytes == kPieceHeaderSize &&
                           ReadExtensionRecord(g_piece_header, &record) &&
                           (record.flags & kExtensionHasDataCrc) != 0;
    uint32_t crc = 0;
    // Bytes nobody checks need not pass through the program: the kernel moves
    // each chunk. The 1 KB chunks keep their reads and writes.
    const bool kernel_copy = !check_crc && g_run_settings.gvram_use;

    uint64_t piece_bytes = 0;
    if (g_run_settings.counter_bar) ConsolePrint("%s", CounterScaleLine(CounterEngine::Combine));
    for (;;) {
      if (g_run_settings.counter_bar) {
        DrawCounterBar(piece_bytes, piece_size, total_bytes, g_combine_reference.size);
      }
      ReserveAhead(&g_output_room, total_bytes);
      uint32_t got;
      uint32_t put = 0;
      if (kernel_copy) {
        CopyCount moved = VodarnCopy(g_combine_piece, g_output, chunk, buffer, chunk);
        got = moved.read;
        put = moved.written;
      } else {
        got = VodarnRead(buffer, 1, chunk, g_combine_piece);
        if (got != 0) {
          if (check_crc) crc = Crc32Update(crc, buffer, got);
          put = VodarnWrite(buffer, 1, got, g_output);
        }
      }
      if (got == 0) break;
      if (put != got) {
        LeaveProgressLines();
        ConsolePrint("Failure on writing combined file. '%s'\n", output);
        EndCombine(1, false);
      }
      piece_bytes += got;
      total_bytes += got;
    }
    // A read gives 0 on failure as at the end: a piece that ends before its
    // directory entry says has lost data.
    if (header_bytes + piece_bytes < piece_size) {
      LeaveProgressLines();
      ConsolePrint("Failure on reading combining source file. '%s'\n", g_job_paths.piece_name);
      EndCombine(1, false);
    }
    if (check_crc && crc != record.data_crc) {
      LeaveProgressLines();
      ConsolePrint("Combining source file's data is damaged (CRC-32 differs). '%s'\n",
                   g_job_paths.piece_name);
      ConsolePrint("Failure on combinig!\n");
      EndCombine(3, true);
    }
    if (g_run_settings.counter_bar) ClearCounterBar(CounterEngine::Combine);
    VodarnClose(g_combine_piece);
    g_combine_piece = 0;

    NextPieceName(PieceSide::CombineSide);
    if (total_bytes >= g_combine_reference.size) state = CombineState::Finished;
  }
  // The last piece's header must belong to the set too, else a last piece
  // of another set would end the output unnoticed.
  if (g_run_settings.file_info_check && VerifyPieceHeader() != 0) {
    ConsolePrint("Failure on combinig!\n");
    EndCombine(3, true);
  }
  // The last-piece mark came before the recorded size was reached: a piece
  // lost data, and the output is not the divided file.
  if (total_bytes < g_combine_reference.size) {
    ConsolePrint("\nFailure on combinig: the pieces hold %llu of the file's %llu bytes.  '%s'\n",
                 static_cast<unsigned long long>(total_bytes),
                 static_cast<unsigned long long>(g_combine_reference.size), output);
    EndCombine(1, false);
  }

  VodarnClose(g_output);
  g_output = 0;
  g_output_room = SpaceReservation();
  WriteFileInfo(output);
  ConsolePrint("File[%s] is complited on combining.\t\t\t\t\t\n", output);
  ReleaseTransferBuffer(g_transfer);
  g_transfer = nullptr;
  return 0;
}

}  // namespace karv
