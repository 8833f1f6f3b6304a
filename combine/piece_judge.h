#ifndef KARV_COMBINE_PIECE_JUDGE_H_
#define KARV_COMBINE_PIECE_JUDGE_H_

#include <cstdint>

#include "combine/piece_reader.h"
#include "combine/set_view.h"
#include "combine/verify.h"
#include "services/file_info.h"

namespace karv {

/// The one judge of a data piece: the combine, the rebuild and the set test
/// ask it and only say what it found in their own lines. It opens nothing
/// and prints nothing. A piece is judged in one order: its header block
/// (whole, its number, the set's identity), then, once its data has been
/// read, that data (read whole, its CRC-32, the recovery table's CRC and
/// length). A caller may hold back a verdict on the header until after the
/// data, where its lines stand.

/// What is wrong with a piece, the first fault in the order above.
enum class PieceVerdict {
  kOk,
  kShortHeader,    ///< no whole header block
  kOutOfPlace,     ///< numbered for another place of the set
  kOtherSet,       ///< its header is not the set's (field: the first that differs)
  kCutShort,       ///< a read failed before the end its entry gives
  kCrcDiffers,     ///< against its record's data CRC
  kTableCrc,       ///< against the recovery table's CRC for its place
  kLengthDiffers,  ///< against the recovery table's length for its place
};

struct HeaderVerdict {
  PieceVerdict verdict;
  HeaderField field;  ///< kOtherSet of a set without recovery pieces: the field
};

/// The data offset of a piece whose caller cannot tell it (a piece before
/// it missing, cut or out of place): its place record is not compared.
constexpr uint64_t kOffsetUnknown = UINT64_MAX;

/// True when the (whole) block carries the place record and its data offset
/// is not offset; false without the record or with offset kOffsetUnknown.
bool OffsetDiffers(const uint8_t* block, uint64_t offset);

/// Judges the header block of the piece at place (1 for the first), bytes of
/// it read, against the set: a set without recovery pieces by its number
/// (PieceOutOfPlace) and its fields (FirstDifferentField against info and
/// the view's values), one with them by the set's block for that place
/// (DataPieceBelongs), or by it counting none of them (CountLikeSet): a
/// block that is neither is out of place when its number is another
/// place's, else another set's. offset is the set's data bytes before place,
/// as the caller counted them: a block of the set whose place record gives
/// another data offset is out of place (a piece copied over another's name,
/// the last one's number saying nothing of its place).
HeaderVerdict JudgePieceHeader(const SetView& set, const FileInfo& info, int place, uint64_t offset,
                               const uint8_t* block, uint32_t bytes);

/// The data bytes before place in a set whose recovery table is known (its
/// lengths); kOffsetUnknown without the table.
uint64_t TableOffset(const SetView& set, int place);

/// Whether the piece at place is a first piece whose whole header block lost
/// the stub's signature: its values still combine, but renamed to .EXE it no
/// longer rebuilds the set under DOS. Later pieces' stubs never run.
bool FirstPieceStubDamaged(int place, const uint8_t* block, uint32_t bytes);

/// Judges the data read of the piece at place: cut short, its record's CRC
/// (when the data says it is checked), and, where the table knows the place,
/// the table's CRC (when check_table_crc) and length.
PieceVerdict JudgePieceData(const SetView& set, int place, const PieceData& data,
                            bool check_table_crc);

}  // namespace karv

#endif  // KARV_COMBINE_PIECE_JUDGE_H_
