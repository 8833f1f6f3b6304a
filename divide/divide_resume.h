#ifndef KARV_DIVIDE_DIVIDE_RESUME_H_
#define KARV_DIVIDE_DIVIDE_RESUME_H_

#include "app/job.h"
#include "divide/divide_run.h"
#include "services/outcome.h"

namespace karv {

/// --resume of a divide: finds the pieces of this divide already in the
/// target and keeps the whole ones, so that the divide goes on after them.
/// A piece is kept when its header block is the one this divide would write
/// (its time of dividing aside: that of the first kept piece), its length
/// the plan's, and its data the source's bytes at its place and its own data
/// CRC. On a fixed drive the kept pieces run from piece 1; on a removable
/// drive from the lowest piece on the medium in the drive, whose place
/// record says where its data begins (the pieces before it are on the
/// earlier media). The first piece not kept ends the search (a piece of
/// another divide after the kept ones too: another header block or time of
/// dividing); it is removed, to be written anew.
///
/// Called after the source is open and the header template built, before
/// anything is written. With nothing to keep it changes nothing (the divide
/// is an ordinary one); with pieces kept it sets the run and the job to go
/// on after them (the template's time of dividing, the piece counter and
/// name, the source's position, the recovery pieces' running state) and
/// prints where the divide resumes; *complete tells that the kept pieces are
/// the whole set. A source that has changed since this divide's pieces were
/// written (size, date or data) is refused in one line, exit 1, nothing
/// touched, unless piece 1 heads a finished set (an older divide's: nothing
/// to resume); so are recovery pieces whose parity would need pieces that
/// are gone.
Outcome ResumeDivide(const Job& job, DivideRun& run, bool* complete);

}  // namespace karv

#endif  // KARV_DIVIDE_DIVIDE_RESUME_H_
