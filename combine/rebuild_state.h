#ifndef KARV_COMBINE_REBUILD_STATE_H_
#define KARV_COMBINE_REBUILD_STATE_H_

#include <cstdint>
#include <memory>

#include "app/job.h"
#include "combine/rebuild.h"
#include "combine/set_view.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "services/outcome.h"
#include "services/vodarn.h"

namespace karv {

/// What one combine with recovery pieces knows of its set as it goes; the
/// data pass (rebuild.cc) fills it, the decode (rebuild_decode.cc) uses it.
/// Pieces are counted from 1; index i - 1 holds piece i.
struct RebuildState {
  const Job* job = nullptr;
  Handle output = 0;
  bool output_is_work = false;                 ///< output is a work file in the temporary folder
  SetView set{};                               ///< the set start's view; the table learnt here
  bool check = false;                          ///< the file-information check
  const KeptPieces* kept = nullptr;            ///< whole in the output already (a resume)
  ResumeState* record = nullptr;               ///< the record of the pieces; null when none
  const MediumWatch* pieces_medium = nullptr;  ///< mount points checked after a prompt
  const MediumWatch* output_medium = nullptr;
  bool lost[kRecoverySetPiecesMax] = {};     ///< data piece to rebuild
  bool damaged[kRecoverySetPiecesMax] = {};  ///< lost for its bytes, not its absence
  bool recovery_damaged = false;  ///< a recovery piece there but not the set's or damaged
  bool recovery_lost[kRecoveryIndexMax + 1] = {};  ///< by index q, 1 to G × N
  int lost_count = 0;                              ///< data pieces lost
  std::unique_ptr<uint8_t[]> buffer;               ///< one copy chunk
};

/// The line for a failed write into (or read back from) the output: the
/// combined file's, or, where the output is a work file in the temporary
/// folder, that folder's; newline puts a line break before it.
void SayOutputFailed(const RebuildState& st, bool newline);

/// The pieces lost so far, data and recovery.
int LostTotal(const RebuildState& st);
/// The recovery pieces' indexes to look at: G × N once the table is known,
/// else as many as the longest set of N per group has.
int RecoveryIndexes(const RebuildState& st);
/// The most pieces, data and recovery, lost in one group (while the table
/// is not known, all lost): more than N and the file cannot be rebuilt.
int WorstGroupLoss(const RebuildState& st);
/// Data piece number is lost (damaged too, when its bytes were there but
/// wrong): counted once however often it is said.
void MarkPieceLost(RebuildState* st, int number, bool damaged);

/// Sets the pieces' name in the job's paths for data piece number; 0, or
/// the exit code after the refusal of a name too long to hold.
int NamePiece(RebuildState* st, int number);

/// The data offset of piece number in the file (the table is known).
uint64_t PieceOffset(const RebuildState& st, int number);

/// The ending for too many lost pieces: a line with the count of the lost
/// (data and recovery pieces) and the set's recovery pieces; exit 3 when a
/// lost piece was damaged, else 1; the output goes.
Outcome TooManyLost(const RebuildState& st);
/// That line alone: lost pieces of the set and its recovery pieces, the
/// counts in words ("1 recovery piece", "2 recovery pieces").
void SayTooManyLost(int lost, int count);
/// The same for a set of several groups: the worst group's lost pieces and
/// the recovery pieces each group has.
void SayTooManyLostInAGroup(int lost, int count);

/// The media prompt of a combine with recovery pieces: Return tries again,
/// Space skips the piece to rebuild it; Esc ends the run. A watched mount
/// point still empty after Return is named and the prompt asked again.
MediaAnswer AskForMedium(const RebuildState& st);
/// The same prompt with the watched mount points given (either may be null).
MediaAnswer AskForMedium(const MediumWatch* pieces, const MediumWatch* output);

/// The rebuild's lines: before the decode, with the count of lost data
/// pieces, and after it, for each piece rebuilt.
void SayRebuildingLost(int count);
void SayPieceRebuilt(const char* name);

/// Rebuilds the lost data pieces into the output from the others and the
/// recovery pieces (asking for them on removable media); code 0 when done.
Outcome RebuildLostPieces(RebuildState* st);

}  // namespace karv

#endif  // KARV_COMBINE_REBUILD_STATE_H_
