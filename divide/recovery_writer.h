#ifndef KARV_DIVIDE_RECOVERY_WRITER_H_
#define KARV_DIVIDE_RECOVERY_WRITER_H_

#include <cstdint>
#include <memory>

#include "app/job.h"
#include "divide/parity_pass.h"
#include "divide/parity_store.h"
#include "divide/piece_plan.h"
#include "pieceset/recovery_record.h"
#include "services/medium_watch.h"
#include "services/outcome.h"

namespace karv {

/// The recovery pieces of one divide (job.extras.recovery of them, 0 for
/// none): the divide hands every data byte it writes to RecoveryAddData,
/// ends each piece with RecoveryEndPiece and, after the last, writes the
/// recovery pieces with WriteRecoveryPieces. Onto a fixed drive the data
/// pieces stay where they are: each is opened for reading as it ends and
/// the parity is made after the last from them read back (parity_pass.h),
/// the first row straight into BASE.R01 and the others into the work file
/// (its room allocated as the pieces end), from where they are read into
/// BASE.R02 and on; onto removable media the
/// running parity lives in the work file (parity_store.h). Without recovery
/// pieces every call does nothing. A failure prints one line and fails with
/// exit code 1; the work file goes with the writer's CloseRecovery, or the
/// process.
struct RecoveryWriter {
  int count = 0;             ///< N; 0: the set gets no recovery pieces
  bool read_back = false;    ///< the parity is made after the data, from the pieces or the source
  bool from_source = false;  ///< read back from the source's bytes, not the pieces
  Handle source = 0;         ///< from_source: the source, opened for the pass
  bool source_changed = false;  ///< from_source: the source was found changed
  ParityStore store;            ///< removable media: the running parity
  Handle work = 0;              ///< read back: rows 2 to N of the parity, made with the first
  Handle data[kRecoveryDataPiecesMax] = {};  ///< read back: the data pieces ended, for reading
  int opened = 0;                            ///< of them open
  uint8_t* buffer = nullptr;  ///< read back: what moves from the work file (a work block)
  Platform* heap = nullptr;   ///< the job's platform the buffer came from
  uint32_t row_crcs[kRecoveryCountMax] = {};  ///< read back: CRC of each row, made with the first
  std::unique_ptr<ParityPass> pass;
  RecoveryTable table{};                ///< lengths and data CRCs of the pieces so far
  int pieces = 0;                       ///< data pieces ended
  bool flush = false;                   ///< removable target: each piece flushed before it counts
  const MediumWatch* medium = nullptr;  ///< the target's mount point, checked after media prompts
};

/// The parity rows the work file in the temporary folder will hold for
/// each byte of the longest piece: N - 1 where the parity is made after
/// the data (the first row goes straight into BASE.R01), N for the running
/// parity of removable media; 0 without recovery pieces.
int RecoveryWorkFileRows(const Job& job);

/// Before anything is written: for the running parity, when the plan fixes
/// the pieces' size (their count for a source of size bytes known), refuses
/// a set of more than 255 pieces, data and recovery together; sets up the
/// work file. The plan
/// keeps each data piece within a shard (piece_plan.h).
Outcome BeginRecovery(const Job& job, RecoveryWriter* w, const PiecePlan& plan, uint64_t size);

/// n bytes of data piece `piece` (1 for the first), written offset bytes
/// into its data.
Outcome RecoveryAddData(RecoveryWriter* w, int piece, uint64_t offset, const uint8_t* data,
                        uint32_t n);

/// Data piece `piece` is complete with length data bytes of data CRC crc;
/// for the running parity, when it is not the last and the next would pass
/// 255 pieces with the recovery pieces, stops the divide with a line naming
/// that next piece.
Outcome RecoveryEndPiece(const Job& job, RecoveryWriter* w, int piece, uint64_t length,
                         uint32_t crc, bool last);

/// After the last data piece: writes BASE.R01 to BASE.RNN into the target,
/// each asking for a fresh removable medium when it does not fit the one in
/// the drive, then lets the work file go. From the source, a source found
/// changed since the divide began writes none: one line, exit code 1.
Outcome WriteRecoveryPieces(const Job& job, RecoveryWriter* w);

/// Lets the work file go (a divide that stopped early); nothing when it is
/// gone already.
void CloseRecovery(const Vodarn& files, RecoveryWriter* w);

}  // namespace karv

#endif  // KARV_DIVIDE_RECOVERY_WRITER_H_
