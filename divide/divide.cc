#include "divide/divide.h"

#include "app/command_line.h"
#include "app/run_settings.h"
#include "divide/counter_bar.h"
#include "divide/divide_guards.h"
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

// The state of one divide call.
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
};

DivideRun g_run;

// The small buffer of the 1 KB copy, kept for the whole process so that no
// chunk allocates.
alignas(64) uint8_t g_small_buffer[kSmallChunk];

// Moves the cursor off whatever the divide has drawn, so that a failure line
// stands on a line of its own.
void BreakForMessage() {
  if (g_run.bar_shown) ClearCounterBar(CounterEngine::Divide);
  g_run.bar_shown = false;
  ConsolePrint("\n");
}

[[noreturn]] void FailWrite() {
  ReleaseReservation(&g_run.room);
  BreakForMessage();
  ConsolePrint("Failure on writing target file (disk full?).  '%s'\n", g_job_paths.piece_name);
  ExitProgram(1);
}

// Number 999 marks the last piece: a set cannot go on past it.
[[noreturn]] void RefuseMorePieces() {
  ReleaseReservation(&g_run.room);
  BreakForMessage();
  ConsolePrint("Too many pieces: the set would need more than %u pieces.  '%s'\n",
               static_cast<unsigned>(kMaxPieces), g_job_paths.piece_name);
  ExitProgram(1);
}

void AskOverwrite() {
  ConsolePrint("There is file which has same filename at target path.:%s\n",
               g_job_paths.piece_name);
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
void CopyChunk(uint8_t* buffer, bool large) {
  uint32_t chunk = kSmallChunk;
  if (large) chunk = g_run.piece_kb <= kLargeChunkKb ? g_run.piece_kb << 10 : kTransferChunkMax;
  // Never past the size recorded in the header, even if the source grew.
  uint32_t want = g_run.remaining < chunk ? static_cast<uint32_t>(g_run.remaining) : chunk;
  uint32_t n = want ? VodarnRead(buffer, 1, want, g_run.source) : 0;
  if (n > 0) {
    ReserveAhead(&g_run.room, g_run.piece_bytes);
    const uint32_t put = VodarnWrite(buffer, 1, n, g_run.piece);
    g_run.crc = Crc32Update(g_run.crc, buffer, put);
    g_run.piece_bytes += put;
    g_run.remaining -= put;
    if (put != n) {
      // Sized by free space, a piece ends where its medium is full (a file
      // system may need blocks of its own beyond what it reported free); the
      // source goes back to the first byte not written, for the next piece.
      const uint64_t still_planned = g_run.piece_planned - (g_run.piece_bytes - kPieceHeaderSize);
      if (g_run_settings.size_choice != 0 ||
          !MediumLacksRoomFor(g_job_paths.target_path, still_planned) ||
          VodarnSeekBy(g_run.source, -static_cast<int64_t>(n - put)) != 0) {
        FailWrite();
      }
      g_run.medium_full = true;
      g_run.piece_kb = 0;
      return;
    }
  } else {
    g_run.end_of_source = true;
  }
  const uint32_t k = large ? n >> 10 : 1;
  g_run.piece_kb = k >= g_run.piece_kb ? 0 : g_run.piece_kb - k;
}

void CopyPiece(uint8_t* buffer) {
  const bool bar = g_run_settings.counter_bar != 0;
  const bool large = g_run_settings.gvram_use != 0;
  while (!g_run.end_of_source && g_run.piece_kb != 0) {
    if (bar) {
      DrawCounterBar(static_cast<uint64_t>(g_run.piece_total - g_run.piece_kb) << 10,
                     static_cast<uint64_t>(g_run.piece_total) << 10,
                     g_run.size - g_run.remaining, g_run.size);
    }
    CopyChunk(large ? buffer : g_small_buffer, large);
  }
}

// Writes one piece; returns true when it was the last.
bool WriteOnePiece(uint8_t* buffer) {
  const char* target = g_job_paths.target_path;
  uint32_t k = g_run_settings.size_choice == 0 ? FreeSpaceKb(target) : g_run_settings.divide_size;
  if (k > kMaxPieceKb) k = kMaxPieceKb;
  g_run.piece_size = k;
  if (DriveRemovable(DriveOfPath(target), target) != RemovableCheck::Removable) {
    if (FreeSpaceKb(target) < k) {
      ConsolePrint("Too short free area on target drive.   \n");
      ExitProgram(1);
    }
  }
  bool last = (static_cast<uint64_t>(k) << 10) >= g_run.remaining;
  if (!last && g_job_paths.piece_counter >= static_cast<int>(kLastPieceNumber)) RefuseMorePieces();
  g_run.piece = VodarnOpen(g_job_paths.piece_name, "wb");
  if (g_run.piece == 0) {
    ConsolePrint("Target filename is wrong.  '%s'\n", g_job_paths.piece_name);
    ExitProgram(1);
  }
  const uint64_t data_bytes = last ? g_run.remaining : static_cast<uint64_t>(k) << 10;
  g_run.piece_planned = data_bytes;
  BeginReservation(&g_run.room, g_run.piece, kPieceHeaderSize + data_bytes);
  SetHeaderPieceNumber(g_piece_header,
                       last ? kLastPieceNumber : static_cast<uint16_t>(g_job_paths.piece_counter));
  if (WritePieceHeader() != kPieceHeaderSize) FailWrite();
  g_run.piece_bytes = kPieceHeaderSize;
  g_run.crc = 0;
  g_run.medium_full = false;

  ConsolePrint("Div.targetfile =%s  <-  Source file    =%s\r", g_job_paths.piece_name,
               g_job_paths.source_path);
  if (g_run_settings.counter_bar != 0) {
    ConsolePrint("\n");
    ConsoleText(CounterScaleLine(CounterEngine::Divide));
    g_run.bar_shown = true;
  }

  g_run.piece_total = k;
  g_run.piece_kb = k;
  if ((static_cast<uint64_t>(k) << 10) > g_run.remaining) {
    g_run.piece_total = static_cast<uint32_t>(g_run.remaining >> 10) + 1;
    g_run.piece_kb = g_run.piece_total;
  }
  CopyPiece(buffer);
  if (g_run.medium_full) {
    // Cut short by its medium, the piece is not the last after all.
    last = false;
    if (g_job_paths.piece_counter >= static_cast<int>(kLastPieceNumber)) RefuseMorePieces();
    SetHeaderPieceNumber(g_piece_header, static_cast<uint16_t>(g_job_paths.piece_counter));
  }
  // The header goes out before the data, its data CRC only once the data is
  // known: the block is written again in place.
  SetExtensionDataCrc(g_piece_header, g_run.crc);
  if (VodarnWriteAt(g_piece_header, kPieceHeaderSize, 0, g_run.piece) != kPieceHeaderSize) {
    FailWrite();
  }

  if (g_run.bar_shown) ClearCounterBar(CounterEngine::Divide);
  g_run.bar_shown = false;
  // A piece the source ended in (the last, or one cut short) keeps no room
  // past its data.
  if (g_run.end_of_source || g_run.medium_full) ReleaseReservation(&g_run.room);
  // A close can be the first to hear of a failed write.
  const int closed = VodarnClose(g_run.piece);
  g_run.piece = 0;
  g_run.room = SpaceReservation();
  if (closed != 0) FailWrite();
  NextPieceName(PieceSide::DivideSide);
  return last;
}

}  // namespace

int BuildHeaderTemplate() {
  uint8_t* h = g_piece_header;
  LoadStubTemplate(h);
  SetHeaderAttributes(h, g_file_info.attributes);
  SetHeaderTime(h, g_file_info.time);
  SetHeaderDate(h, g_file_info.date);
  // The field at 0x086 keeps the low 32 bits, the record the rest.
  SetHeaderSize(h, static_cast<uint32_t>(g_run.size));
  g_run.remaining = g_run.size;
  SetHeaderPieceNumber(h, static_cast<uint16_t>(g_job_paths.piece_counter));
  SetHeaderDivideTime(h, Plat().Now());
  SetHeaderVersion(h);
  // A name the field cannot hold, or that DOS does not accept, goes whole
  // into the record; the field gets a short name the stub can rebuild under.
  const char* name = FileNameOf(g_job_paths.source_path);
  const char* long_name = nullptr;
  char short_name[13];
  if (NameNeedsRecord(name)) {
    MakeShortDosName(name, short_name);
    long_name = name;
    name = short_name;
  }
  ExtensionRecord record;
  if (BuildExtensionRecord(g_run.size, 0, long_name, &record) != 0) return 1;
  WriteExtensionRecord(h, record);
  return SetHeaderName(h, name);
}

uint32_t WritePieceHeader() {
  return VodarnWrite(g_piece_header, 1, kPieceHeaderSize, g_run.piece);
}

int DividePieces() {
  g_run = DivideRun();
  uint8_t* buffer = AcquireTransferBuffer(BufferUser::Divide);
  const char* source = g_job_paths.source_path;
  if (FileExists(source) == 0) {
    ConsolePrint("No source file for divide. '%s'\n", source);
    ConsolePrint("Usage is show with ' karv -h '.\n");
    ExitProgram(1);
  }
  ReadFileInfo(source);

  // Everything that would make a set lie or eat its own source is refused
  // before a question is asked or a byte written.
  g_run.size = RefuseUnfitSource(source);
  g_file_info.size = static_cast<uint32_t>(g_run.size);
  uint32_t pieces = kMaxPieces;
  if (g_run_settings.size_choice != 0) {
    uint32_t kb = g_run_settings.divide_size > kMaxPieceKb ? kMaxPieceKb : g_run_settings.divide_size;
    RefuseTooManyPieces(source, g_run.size, kb);
    pieces = static_cast<uint32_t>(PiecesNeeded(g_run.size, kb));
  }
  RefuseSourceAsPiece(source, pieces);

  if (BuildHeaderTemplate() != 0) {
    ConsolePrint("Wrong filename for divide. '%s'\n", source);
    ExitProgram(1);
  }
  g_run.source = VodarnOpen(source, "rb");
  if (g_run.source == 0) {
    ConsolePrint("Wrong filename for divide. '%s'\n", source);
    ExitProgram(1);
  }
  if (FileExists(g_job_paths.piece_name) != 0) AskOverwrite();

  for (;;) {
    bool last = WriteOnePiece(buffer);
    if (last || g_run.end_of_source) {
      if (g_run.remaining != 0) {
        // The source gave fewer bytes than its size: the set would lie.
        BreakForMessage();
        ConsolePrint("Source file could not be read to its end.  '%s'\n", source);
        ExitProgram(1);
      }
      break;
    }
  }
  VodarnClose(g_run.source);
  ConsolePrint("File [%s] divide complited\t\t\t\t\t\n", source);
  ReleaseTransferBuffer(buffer);
  return 0;
}

}  // namespace karv
