#ifndef KARV_COMBINE_VERIFY_H_
#define KARV_COMBINE_VERIFY_H_

#include <cstdint>

#include "app/job.h"
#include "combine/combine_reference.h"
#include "services/file_info.h"

namespace karv {

/// The header fields that tell the pieces of one set from another's, in
/// the order they are compared.
enum class HeaderField { None, Attributes, Time, Date, Size, DivideTime, Name };

/// The first field in which block differs from the first piece's values
/// (info and reference), or None. Prints nothing.
HeaderField FirstDifferentField(const uint8_t* block, const FileInfo& info,
                                const CombineReference& reference);

/// Compares the job's header block with the first piece's values (the
/// job's FileInfo and the reference): attributes, time, date,
/// size (with the extension record's high bits), time of dividing, name
/// (the field and the record's long name, case kept), in that order. The
/// data CRC is the combine's own check. Returns 0 when
/// all match; at the first difference prints its lines (SayHeaderDifference)
/// and returns 1. Changes nothing.
int VerifyPieceHeader(const Job& job, const CombineReference& reference);
/// The same for the header block of a piece read apart from the job's.
int VerifyPieceHeader(const Job& job, const uint8_t* block, const CombineReference& reference);
/// The lines of a difference found in field (nothing for None): the
/// field's line and "'<piece 1>'  <-> '<piece name>'", piece 1 by the name
/// the set start found it under and the piece name the one that differs.
void SayHeaderDifference(const Job& job, HeaderField field);

}  // namespace karv

#endif  // KARV_COMBINE_VERIFY_H_
