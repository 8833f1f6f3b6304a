#ifndef KARV_COMBINE_REPAIR_STATE_H_
#define KARV_COMBINE_REPAIR_STATE_H_

#include <cstdint>

#include "base/path_text.h"
#include "combine/set_view.h"
#include "pieceset/extension_record.h"
#include "pieceset/recovery_record.h"
#include "services/vodarn.h"

namespace karv {

struct SetReport;

/// What one repair knows of its set: the test's verdict on each piece, the
/// table (read from a recovery piece, or made from the data pieces when no
/// recovery piece is left), and where the rebuilt pieces wait before they
/// are written back. Pieces are counted from 1; index i - 1 holds piece i.
struct RepairRun {
  const Vodarn* files = nullptr;  ///< the job's door to files
  SetView set{};                  ///< the test's view; set.table is the set's table once known
  int data_pieces = 0;
  const char* data_names[kRecoverySetPiecesMax] = {};      ///< as the test named them
  const char* recovery_names[kRecoveryIndexMax + 1] = {};  ///< by index, 1 to G × N
  bool data_lost[kRecoverySetPiecesMax] = {};
  bool recovery_lost[kRecoveryIndexMax + 1] = {};
  int lost_data[kRecoveryIndexMax] = {};  ///< the lost data pieces, ascending
  int lost_data_count = 0;
  int lost_recovery[kRecoveryIndexMax] = {};  ///< the lost recovery pieces' indexes, ascending
  int lost_recovery_count = 0;
  /// The table is made here from the data pieces: no recovery piece gave it.
  bool table_made = false;
  /// Nameless work file: rebuilt piece s (lost data pieces, then lost
  /// recovery pieces) at s × the shard length.
  Handle work = 0;
  uint32_t parity_crcs[kRecoveryIndexMax + 1] = {};  ///< rebuilt parity, by index
  /// The line a failed write into the work file prints: whose work file it is.
  const char* work_failure = "Failure on writing the repair's work file.";
};

/// Where rebuilt piece slot (0 for the first lost data piece) lies in the
/// work file.
inline uint64_t RepairSlotOffset(const RepairRun& run, int slot) {
  return static_cast<uint64_t>(slot) * run.set.table.shard_length;
}

/// Makes run->set.table from the data pieces as the test read them (their
/// lengths; their CRCs come from RebuildIntoWork's pass), for a set with no
/// recovery piece left or none yet. False when a data piece is lost or the
/// table is not one a reader would accept (too many pieces, one too long).
bool MakeTableFromData(const SetReport& report, RepairRun* run);

/// Rebuilds every lost piece into run->work stripe by stripe, group by
/// group: the lost data pieces decoded from the first K shards left of
/// their group, the lost recovery pieces' parity encoded from the group's
/// data, old and rebuilt. Memory stays that of one
/// pass's stripes whatever the piece size. False after its failure line
/// (nothing written to the set).
bool RebuildIntoWork(RepairRun* run);

/// Prints the repair's one line for memory it cannot have; false, for the
/// caller to return.
bool RepairNoMemory();

/// The head of rebuilt recovery piece `index` (a recovery piece index of
/// the set): *own, a copy of the set's table, gets its group, number and
/// rebuilt parity CRC, and head (kPieceHeaderSize + the table's bytes) its
/// header block and table. The table's bytes; 0 when it cannot be written.
size_t MakeRebuiltRecoveryHead(const RepairRun& run, int index, RecoveryTable* own, uint8_t* head);

}  // namespace karv

#endif  // KARV_COMBINE_REPAIR_STATE_H_
