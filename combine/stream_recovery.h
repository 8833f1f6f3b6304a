#ifndef KARV_COMBINE_STREAM_RECOVERY_H_
#define KARV_COMBINE_STREAM_RECOVERY_H_

#include <cstdint>

#include "app/job.h"
#include "combine/set_view.h"
#include "services/outcome.h"
#include "services/output_sink.h"

namespace karv {

/// A set with recovery pieces sent to standard output in order, on a fixed
/// drive whose recovery pieces give the table: each data piece is judged
/// (read to its end and checked) and then sent, with no work file at all
/// while nothing is lost. At the first piece lost, the pieces after it and
/// the recovery pieces the decode needs are judged, the lost pieces are
/// rebuilt from the pieces on disk into a nameless work file in the
/// temporary folder (its room, the lost pieces' bytes, set aside first), and
/// the rest go out in order: rebuilt pieces from the work file, the others
/// judged again and sent. Memory stays the caller's block and the decode's
/// stripes.
struct StreamedSet {
  bool streamed;    ///< false: nothing was read, said or sent; spool the file whole
  Outcome outcome;  ///< with streamed: Done() once the whole file went out
};

/// buffer is block bytes, for the reads and the sends; the counter bar
/// steps by step within a block.
StreamedSet StreamRecoverySet(const Job& job, SetView& set, StreamOutput* stream, uint8_t* buffer,
                              uint32_t block, uint32_t step);

}  // namespace karv

#endif  // KARV_COMBINE_STREAM_RECOVERY_H_
