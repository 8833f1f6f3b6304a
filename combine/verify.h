#ifndef KARV_COMBINE_VERIFY_H_
#define KARV_COMBINE_VERIFY_H_

#include "app/job.h"
#include "combine/combine_reference.h"

namespace karv {

/// Compares the job's header block with the first piece's values (the
/// job's FileInfo and the reference): attributes, time, date,
/// size (with the extension record's high bits), time of dividing, name
/// (the field and the record's long name, case kept), in that order. The
/// data CRC is the combine's own check. Returns 0 when
/// all match; at the first difference prints its line and the
/// "'<output>.001'  <-> '<piece name>'" line and returns 1. Changes nothing.
int VerifyPieceHeader(const Job& job, const CombineReference& reference);

}  // namespace karv

#endif  // KARV_COMBINE_VERIFY_H_
