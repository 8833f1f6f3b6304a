#ifndef KARV_COMBINE_VERIFY_H_
#define KARV_COMBINE_VERIFY_H_

namespace karv {

/// Compares the header block in g_piece_header with the first piece's
/// values (FileInfo and the CombineReference): attributes, time, date,
/// size (with the extension record's high bits), time of dividing, name
/// (the field and the record's long name, case kept), in that order. The
/// data CRC is the combine's own check. Returns 0 when
/// all match; at the first difference prints its line and the
/// "'<output>.001'  <-> '<piece name>'" line and returns 1. Changes nothing.
int VerifyPieceHeader();

}  // namespace karv

#endif  // KARV_COMBINE_VERIFY_H_
