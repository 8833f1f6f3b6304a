#ifndef KARV_DIVIDE_PIECE_COMMAND_H_
#define KARV_DIVIDE_PIECE_COMMAND_H_

#include "app/job.h"
#include "services/outcome.h"

namespace karv {

/// --exec: the job's command (job.extras.exec) for each finished piece,
/// data and recovery pieces alike, once it is written, closed, on a
/// removable drive flushed and with --verify read back, before the next
/// piece's free space is asked. The command gets KARV_PIECE (the piece's
/// name as written), KARV_PIECE_NUMBER ("1", "2" ... for data pieces in
/// writing order, "R01" ... for recovery pieces) and KARV_LAST_PIECE=1 on
/// the last data piece (removed on every other, whatever the run's own
/// environment holds). One that exits non-zero, is killed or cannot be
/// started stops the divide: its failure line, the pieces written so far
/// named in one line, exit code 1; nothing is removed.

/// The pieces of a divide written so far: data pieces 1 to data, recovery
/// pieces 1 to recovery.
struct PiecesWritten {
  int data = 0;
  int recovery = 0;
};

/// Runs the command for the last piece of written (recovery piece
/// written.recovery when it is not 0, else data piece written.data), named
/// piece. Without --exec, Done.
Outcome RunPieceCommand(const Job& job, const char* piece, PiecesWritten written, bool last_data);

/// lead ("Pieces written so far: ") then the pieces of written in ranges
/// ('<first>' to '<last>', or one '<piece>'), data then recovery pieces.
void NamePiecesWritten(const JobPaths& paths, PiecesWritten written,
                       const char* lead = "Pieces written so far: ");

}  // namespace karv

#endif  // KARV_DIVIDE_PIECE_COMMAND_H_
