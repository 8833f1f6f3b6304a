#ifndef KARV_COMBINE_PIECE_SET_RECOVERY_H_
#define KARV_COMBINE_PIECE_SET_RECOVERY_H_

#include <cstdint>

#include "app/job.h"
#include "combine/combine_reference.h"
#include "combine/piece_reader.h"
#include "combine/piece_set_check.h"
#include "combine/set_view.h"
#include "pieceset/recovery_record.h"
#include "services/medium_watch.h"
#include "services/vodarn.h"

namespace karv {

struct SetReport;

/// What the set test and the set list share about where a set starts and
/// its recovery pieces. A recovery piece is judged only by combine's own
/// functions (recovery_set.h), so that the test says "ok" exactly when a
/// combine would use the piece.

/// Where the set's values came from.
struct SetStart {
  bool first_is_reference;  ///< piece 1 started the set: its own block is in the job's header
  uint32_t header_bytes;    ///< bytes of that block read
};

/// Starts a test or list of the set given by first_piece, exactly as a
/// combine of it starts: the paths as PrepareSetPaths makes them, piece 1
/// and the start piece from OpenSetStart (its own block in the job's
/// header), then the view SettleSetView settles (the block
/// most of the pieces carry) with its reference values. watch, when given,
/// watches the pieces' folder from here on. False, having printed the "No
/// set:" line, when the file given is there, no piece and under none of the
/// set's names, when no piece opens, or when the set's block is no piece's;
/// that line goes into report too, when given, as its "no set" verdict.
bool StartPieceSet(const Job& job, const char* first_piece, SetStart* start, SetView* view,
                   MediumWatch* watch = nullptr, SetReport* report = nullptr);

/// The table of the first recovery piece of the set (by index, as many as
/// the longest set of count per group has) that opens and that combine
/// accepts; no prompt. False when none.
bool FindSetTable(const Vodarn& files, const JobPaths& paths, const uint8_t* set_block, int count,
                  RecoveryTable* table);

/// Opens a piece of a set with recovery pieces, as combine asks for it:
/// on a removable drive "There is no combining source file" and the prompt
/// with Skip; Return tries again, Space gives Missing (the piece counts as
/// lost), Esc gives GivenUp. On any other drive Missing, printing nothing.
/// A watched mount point (watch, may be null) must be mounted again after
/// Return before the piece is looked for; until it is, the prompt comes again.
/// A probe looks for piece 1 under its DOS name too, as for
/// OpenPieceAskingForMedia.
PieceOpen OpenRecoverySetPiece(const Vodarn& files, const char* name, bool removable, Handle* piece,
                               const MediumWatch* watch = nullptr,
                               const FirstPieceProbe* probe = nullptr);

/// Judges recovery piece number (1 to N) of the set whose block is
/// set_block, as combine takes it: opened (asking on a removable drive, the
/// mount point in watch checked after each prompt),
/// header block and table (FitRecoveryPiece, against *table when
/// *have_table), then the parity read through buffer (size bytes) with its
/// CRC-32. The first piece accepted fills *table and sets *have_table.
/// Fills *state (its name, header number, bytes after the header block,
/// condition) and returns how the open went. Leaves the job's header block
/// holding the piece's.
PieceOpen JudgeRecoveryPiece(const Job& job, const uint8_t* set_block,
                             const CombineReference& reference, bool removable, int number,
                             RecoveryTable* table, bool* have_table, uint8_t* buffer, uint32_t size,
                             PieceState* state, const MediumWatch* watch = nullptr);

/// "1 recovery piece" or "N recovery pieces" into out (32 bytes).
void RecoveryPiecesWords(int count, char out[32]);

}  // namespace karv

#endif  // KARV_COMBINE_PIECE_SET_RECOVERY_H_
