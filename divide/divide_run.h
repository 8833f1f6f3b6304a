#ifndef KARV_DIVIDE_DIVIDE_RUN_H_
#define KARV_DIVIDE_DIVIDE_RUN_H_

#include <cstdint>
#include <memory>

#include "app/job.h"
#include "divide/piece_file.h"
#include "divide/piece_plan.h"
#include "divide/piece_verify_ahead.h"
#include "divide/recovery_writer.h"
#include "services/medium_watch.h"
#include "services/outcome.h"
#include "services/space_reservation.h"
#include "services/transfer_buffer.h"
#include "services/vodarn.h"

namespace karv {

/// The state of one divide call, on its stack, and the copy of one piece's
/// data through the copy loop (services/piece_copy.h). A piece is copied in
/// steps: 1 KB through the small buffer, or up to 60 KB through the
/// transfer buffer; the bar is drawn before every step. With a block buffer
/// the large steps are read and written 17 at a time (one call each way),
/// the bar still drawn step by step as the steps would have drawn it, up to
/// the step whose write came back short.

constexpr uint32_t kSmallChunk = 1024;
/// Steps of the large copy moved by one read and one write.
constexpr uint32_t kBlockSteps = 17;

struct DivideRun {
  Handle source;
  Handle piece;
  PieceFile file;      // how the open piece takes its name
  bool asked;          // the overwrite question was answered: the first piece may replace its name
  PiecePlan plan;      // how the pieces are sized, decided once
  uint64_t size;       // the source's whole size
  uint64_t remaining;  // source bytes not yet copied
  uint64_t piece_all;  // the bar's measure of this piece, bytes; the copy ends when it is used up
  bool whole_kb;       // sized in kilobytes: a large step counts the whole kilobytes it moved
  uint32_t crc;        // CRC-32 of this piece's data so far
  uint64_t piece_bytes;   // bytes of this piece written, header included
  SpaceReservation room;  // the piece's blocks, set aside ahead of its writes
  bool by_free_space;     // this piece was sized by the medium's free space
  bool end_of_source;
  bool medium_full;         // sized by free space, the piece ended where its medium filled
  uint64_t piece_planned;   // data bytes planned for this piece
  bool bar_shown;           // the bar stands under the piece line
  uint8_t* transfer;        // the transfer buffer (or its stand-in)
  uint8_t* block;           // kBlockSteps large steps; null: step by step
  bool flush;               // removable target: each piece goes to its medium before it counts
  MediumWatch medium;       // the target's mount point, checked after each media prompt
  RecoveryWriter recovery;  // the running parity, when the set gets recovery pieces
  bool stream;              // the source is a stream: its size is known only at its end
  uint8_t* carry;           // a stream's bytes read and not yet in a piece (kCarryBytes)
  uint32_t carry_at;        // the first of them
  uint32_t carry_end;       // past the last
  std::unique_ptr<PieceChecks> checks;  // --verify's read-back one piece behind, when it runs so
  alignas(64) uint8_t small_buffer[kSmallChunk];  // the 1 KB copy's, so no chunk allocates
};

/// Room for a stream's bytes read but not yet written: a whole block of the copy.
constexpr uint32_t kCarryBytes = kBlockSteps * kTransferChunkMax;

/// Copies the piece's data, step by step, until its measure is used up, the
/// source ends, or the medium is full: the source is the copy loop's piece,
/// the piece file its sink (DividePiece), which feeds the parity and the
/// data CRC. A failed write or work file fails the copy (its line printed).
Outcome CopyPiece(const Job& job, DivideRun& run);

/// Moves the cursor off whatever the divide has drawn, so that a failure
/// line stands on a line of its own.
void BreakForMessage(DivideRun& run);

/// The piece could not be written: one line naming it, exit code 1.
Outcome FailWrite(const Job& job, DivideRun& run);

}  // namespace karv

#endif  // KARV_DIVIDE_DIVIDE_RUN_H_
