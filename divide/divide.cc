#include "divide/divide.h"

#include "app/command_line.h"
#include "app/job.h"
#include "app/run_settings.h"
#include "divide/counter_bar.h"
#include "divide/divide_guards.h"
#include "divide/recovery_writer.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "services/drive_services.h"
#include "services/file_info.h"
#include "services/space_reservation.h"
#include "services/transfer_buffer.h"
#include "services/vodarn.h"

namespace karv {
namespace {

constexpr uint32_t kSmallChunk = 1024;
// Up to 60 kilobytes per chunk through the transfer buffer.
constexpr uint32_t kLargeChunkKb = kTransferChunkMax >> 10;

// The state of one divide call, on its stack.
struct DivideRun {
  Handle source;
  Handle piece;
  uint64_t size;         // the source's whole size
  uint64_t remaining;    // source bytes not yet copied
  uint32_t piece_size;   // K, kilobytes chosen for this piece
  uint32_t piece_total;  // kilobytes planned for this piece
  uint32_t piece_kb;     // kilobytes still to copy into this piece
  uint32_t crc;          // CRC-32 of this piece's data so far
  uint64_t piece_bytes;  // bytes of this piece written, header included
  SpaceReservation room;  // the piece's blocks, set aside ahead of its writes
  bool end_of_source;
  bool medium_full;      // sized by free space, the piece ended where its medium filled
  uint64_t piece_planned;  // data bytes planned for this piece
  bool bar_shown;        // the bar stands under the piece line
  RecoveryWriter recovery;  // the running parity, when the set gets recovery pieces
  alignas(64) uint8_t small_buffer[kSmallChunk];  // the 1 KB copy's, so no chunk allocates
};

// Moves the cursor off whatever the divide has drawn, so that a failure line
// stands on a line of its own.
void BreakForMessage(DivideRun& run) {
  if (run.bar_shown) ClearCounterBar(CounterEngine::Divide);
  run.bar_shown = false;
  ConsolePrint("\n");
}

[[noreturn]] void FailWrite(const Job& job, DivideRun& run) {
  ReleaseReservation(&run.room);
  BreakForMessage(run);
  ConsolePrint("Failure on writing target file (disk full?).  '%s'\n", job.paths.piece_name);
  ExitProgram(1);
}

// Number 999 marks the last piece: a set cannot go on past it.
[[noreturn]] void RefuseMorePieces(const Job& job, DivideRun& run) {
  ReleaseReservation(&run.room);
  BreakForMessage(run);
  ConsolePrint("Too many pieces: the set would need more than %u pieces.  '%s'\n",
               static_cast<unsigned>(kMaxPieces), job.paths.piece_name);
  ExitProgram(1);
}

void AskOverwrite(const Job& job) {
  ConsolePrint("There is file which has same filename at target path.:%s\n",
               job.paths.piece_name);
  ConsolePrint("Overwrite(Y)/Abort(A)  :");
  int key = WaitKey();
  if (key == 'Y' || key == 'y') {
    ConsolePrint("Overwrite \n");
    return;
  }
  ConsolePrint("Aborted   \n");
  ExitProgram(1);
}

// One chunk: 1 KB through the small buffer, or up to 60 KB through the
// transfer buffer; the piece's data CRC sees it on the way. The 1 KB copy
// counts each chunk as a kilobyte of the piece, the large one the whole
// kilobytes it moved.
void CopyChunk(const Job& job, DivideRun& run, uint8_t* buffer, bool large) {
  uint32_t chunk = kSmallChunk;
  if (large) chunk = run.piece_kb <= kLargeChunkKb ? run.piece_kb << 10 : kTransferChunkMax;
  // Never past the size recorded in the header, even if the source grew.
  uint32_t want = run.remaining < chunk ? static_cast<uint32_t>(run.remaining) : chunk;
  uint32_t n = want ? VodarnRead(buffer, 1, want, run.source) : 0;
  if (n > 0) {
    ReserveAhead(&run.room, run.piece_bytes);
    const uint32_t put = VodarnWrite(buffer, 1, n, run.piece);
    RecoveryAddData(&run.recovery, job.paths.piece_counter, run.piece_bytes - kPieceHeaderSize, buffer, put);
    run.crc = Crc32Update(run.crc, buffer, put);
    run.piece_bytes += put;
    run.remaining -= put;
    if (put != n) {
      // Sized by free space, a piece ends where its medium is full (a file
      // system may need blocks of its own beyond what it reported free); the
      // source goes back to the first byte not written, for the next piece.
      const uint64_t still_planned = run.piece_planned - (run.piece_bytes - kPieceHeaderSize);
      if (job.settings.size_choice != 0 ||
          !MediumLacksRoomFor(job.paths.target_path, still_planned) ||
          VodarnSeekBy(run.source, -static_cast<int64_t>(n - put)) != 0) {
        FailWrite(job, run);
      }
      run.medium_full = true;
      run.piece_kb = 0;
      return;
    }
  } else {
    run.end_of_source = true;
  }
  const uint32_t k = large ? n >> 10 : 1;
  run.piece_kb = k >= run.piece_kb ? 0 : run.piece_kb - k;
}

void CopyPiece(const Job& job, DivideRun& run, uint8_t* buffer) {
  const bool bar = job.settings.counter_bar != 0;
  const bool large = job.settings.gvram_use != 0;
  while (!run.end_of_source && run.piece_kb != 0) {
    if (bar) {
      DrawCounterBar(static_cast<uint64_t>(run.piece_total - run.piece_kb) << 10,
                     static_cast<uint64_t>(run.piece_total) << 10,
                     run.size - run.remaining, run.size);
    }
    CopyChunk(job, run, large ? buffer : run.small_buffer, large);
  }
}

// Writes one piece; returns true when it was the last.
bool WriteOnePiece(const Job& job, DivideRun& run, uint8_t* buffer) {
  const char* target = job.paths.target_path;
  uint32_t k = job.settings.size_choice == 0 ? FreeSpaceKb(target) : job.settings.divide_size;
  if (k > kMaxPieceKb) k = kMaxPieceKb;
  k = RecoveryPieceKb(job, run.recovery, k);
  run.piece_size = k;
  if (DriveRemovable(DriveOfPath(target), target) != RemovableCheck::Removable) {
    if (FreeSpaceKb(target) < k) {
      ConsolePrint("Too short free area on target drive.   \n");
      ExitProgram(1);
    }
  }
  bool last = (static_cast<uint64_t>(k) << 10) >= run.remaining;
  if (!last && job.paths.piece_counter >= static_cast<int>(kLastPieceNumber)) RefuseMorePieces(job, run);
  run.piece = VodarnOpen(job.paths.piece_name, "wb");
  if (run.piece == 0) {
    ConsolePrint("Target filename is wrong.  '%s'\n", job.paths.piece_name);
    ExitProgram(1);
  }
  const uint64_t data_bytes = last ? run.remaining : static_cast<uint64_t>(k) << 10;
  run.piece_planned = data_bytes;
  BeginReservation(&run.room, run.piece, kPieceHeaderSize + data_bytes);
  SetHeaderPieceNumber(job.header,
                       last ? kLastPieceNumber : static_cast<uint16_t>(job.paths.piece_counter));
  if (WritePieceHeader(job.header, run.piece) != kPieceHeaderSize) FailWrite(job, run);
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

  run.piece_total = k;
  run.piece_kb = k;
  if ((static_cast<uint64_t>(k) << 10) > run.remaining) {
    run.piece_total = static_cast<uint32_t>(run.remaining >> 10) + 1;
    run.piece_kb = run.piece_total;
  }
  CopyPiece(job, run, buffer);
  if (run.medium_full) {
    // Cut short by its medium, the piece is not the last after all.
    last = false;
    if (job.paths.piece_counter >= static_cast<int>(kLastPieceNumber)) RefuseMorePieces(job, run);
    SetHeaderPieceNumber(job.header, static_cast<uint16_t>(job.paths.piece_counter));
  }
  // The header goes out before the data, its data CRC only once the data is
  // known: the block is written again in place.
  SetExtensionDataCrc(job.header, run.crc);
  if (VodarnWriteAt(job.header, kPieceHeaderSize, 0, run.piece) != kPieceHeaderSize) {
    FailWrite(job, run);
  }

  if (run.bar_shown) ClearCounterBar(CounterEngine::Divide);
  run.bar_shown = false;
  // A piece the source ended in (the last, or one cut short) keeps no room
  // past its data.
  if (run.end_of_source || run.medium_full) ReleaseReservation(&run.room);
  // A close can be the first to hear of a failed write.
  const int closed = VodarnClose(run.piece);
  run.piece = 0;
  run.room = SpaceReservation();
  if (closed != 0) FailWrite(job, run);
  RecoveryEndPiece(job, &run.recovery, job.paths.piece_counter, run.piece_bytes - kPieceHeaderSize,
                   run.crc, last || run.end_of_source);
  NextPieceName(job.paths, PieceSide::DivideSide);
  return last;
}

}  // namespace

int BuildHeaderTemplate(const Job& job, uint64_t size) {
  uint8_t* h = job.header;
  LoadStubTemplate(h);
  SetHeaderAttributes(h, job.file_info.attributes);
  SetHeaderTime(h, job.file_info.time);
  SetHeaderDate(h, job.file_info.date);
  // The field at 0x086 keeps the low 32 bits, the record the rest.
  SetHeaderSize(h, static_cast<uint32_t>(size));
  SetHeaderPieceNumber(h, static_cast<uint16_t>(job.paths.piece_counter));
  SetHeaderDivideTime(h, job.platform.Now());
  SetHeaderVersion(h);
  // A name the field cannot hold, or that DOS does not accept, goes whole
  // into the record; the field gets a short name the stub can rebuild under.
  const char* name = FileNameOf(job.paths.source_path);
  const char* long_name = nullptr;
  char short_name[13];
  if (NameNeedsRecord(name)) {
    MakeShortDosName(name, short_name);
    long_name = name;
    name = short_name;
  }
  ExtensionRecord record;
  if (BuildExtensionRecord(size, 0, long_name, &record) != 0) return 1;
  record.recovery_count = static_cast<uint8_t>(job.extras.recovery);
  WriteExtensionRecord(h, record);
  return SetHeaderName(h, name);
}

uint32_t WritePieceHeader(const uint8_t* header, Handle piece) {
  return VodarnWrite(header, 1, kPieceHeaderSize, piece);
}

int DividePieces() { return DividePieces(ProcessJob()); }

int DividePieces(const Job& job) {
  DivideRun run = DivideRun();
  uint8_t* buffer = AcquireTransferBuffer(BufferUser::Divide);
  const char* source = job.paths.source_path;
  if (FileExists(source) == 0) {
    ConsolePrint("No source file for divide. '%s'\n", source);
    ConsolePrint("Usage is show with ' karv -h '.\n");
    ExitProgram(1);
  }
  ReadFileInfo(source, &job.file_info);

  // Everything that would make a set lie or eat its own source is refused
  // before a question is asked or a byte written.
  run.size = RefuseUnfitSource(source);
  job.file_info.size = static_cast<uint32_t>(run.size);
  uint32_t pieces = kMaxPieces;
  if (job.settings.size_choice != 0) {
    uint32_t kb = job.settings.divide_size > kMaxPieceKb ? kMaxPieceKb : job.settings.divide_size;
    RefuseTooManyPieces(source, run.size, kb);
    pieces = static_cast<uint32_t>(PiecesNeeded(run.size, kb));
  }
  RefuseSourceAsPiece(job.paths, source, pieces);
  BeginRecovery(job, &run.recovery, job.settings.size_choice != 0 ? pieces : 0);

  run.remaining = run.size;
  if (BuildHeaderTemplate(job, run.size) != 0) {
    ConsolePrint("Wrong filename for divide. '%s'\n", source);
    ExitProgram(1);
  }
  run.source = VodarnOpen(source, "rb");
  if (run.source == 0) {
    ConsolePrint("Wrong filename for divide. '%s'\n", source);
    ExitProgram(1);
  }
  if (FileExists(job.paths.piece_name) != 0) AskOverwrite(job);

  for (;;) {
    bool last = WriteOnePiece(job, run, buffer);
    if (last || run.end_of_source) {
      if (run.remaining != 0) {
        // The source gave fewer bytes than its size: the set would lie.
        BreakForMessage(run);
        ConsolePrint("Source file could not be read to its end.  '%s'\n", source);
        ExitProgram(1);
      }
      break;
    }
  }
  VodarnClose(run.source);
  WriteRecoveryPieces(job, &run.recovery);
  ConsolePrint("File [%s] divide complited\t\t\t\t\t\n", source);
  ReleaseTransferBuffer(buffer);
  return 0;
}

}  // namespace karv
