/*
 * Turns a header block and the totals of a data read into one verdict, stopping at the first check
 * that fails. For a set with recovery pieces JudgePieceHeader compares the block with the one the
 * set has for that place; without them it goes by number and fields. JudgePieceData needs just the
 * counters and CRCs, and the table where InTable finds the place in it.
 */
#include "combine/piece_judge.h"

#include "combine/recovery_set.h"
#include "combine/uncounted_piece.h"
#include "pieceset/piece_header.h"
#include "pieceset/place_record.h"
#include "pieceset/recovery_record.h"

namespace karv {

namespace {

bool InTable(const SetView& set, int place) { return place >= 1 && place <= TableDataPieces(set); }

}  // namespace

bool OffsetDiffers(const uint8_t* block, uint64_t offset) {
  PlaceRecord record;
  return offset != kOffsetUnknown && ReadPlaceRecord(block, &record) &&
         record.data_offset != offset;
}

HeaderVerdict JudgePieceHeader(const SetView& set, const FileInfo& info, int place, uint64_t offset,
                               const uint8_t* block, uint32_t bytes) {
  if (bytes != kPieceHeaderSize) return {PieceVerdict::kShortHeader, HeaderField::None};
  if (set.recovery_count != 0) {
    const int k = TableDataPieces(set);
    // A piece an addition of the recovery pieces has not yet counted them in
    // is judged as if it did.
    uint8_t counted[kPieceHeaderSize];
    // counted is read only after CountLikeSet has returned true.
    const bool belongs =
        DataPieceBelongs(block, set.block, place, k) ||
        (CountLikeSet(block, set.block, counted) && DataPieceBelongs(counted, set.block, place, k));
    if (belongs) {
      if (OffsetDiffers(block, offset)) return {PieceVerdict::kOutOfPlace, HeaderField::None};
      return {PieceVerdict::kOk, HeaderField::None};
    }
    const uint16_t number = GetHeaderPieceNumber(block);
    // The last piece's number tells no place, so it is accepted where the last piece may stand: at
    // place k, or anywhere while k is 0. With k = 3, a foreign block so numbered is another set's
    // at place 3 but out of place at place 2.
    const bool last_number = number == kLastPieceNumber && (k == 0 || place == k);
    if (number != place && !last_number) return {PieceVerdict::kOutOfPlace, HeaderField::None};
    return {PieceVerdict::kOtherSet, FirstDifferentField(block, info, set.reference)};
  }
  if (PieceOutOfPlace(block, bytes, place)) return {PieceVerdict::kOutOfPlace, HeaderField::None};
  const HeaderField field = FirstDifferentField(block, info, set.reference);
  if (field != HeaderField::None) return {PieceVerdict::kOtherSet, field};
  // Compared after the fields, so that a foreign piece is reported by the field that differs and
  // not as misplaced.
  if (OffsetDiffers(block, offset)) return {PieceVerdict::kOutOfPlace, HeaderField::None};
  return {PieceVerdict::kOk, HeaderField::None};
}

uint64_t TableOffset(const SetView& set, int place) {
  if (!set.have_table || place < 1 || place > TableDataPieces(set)) return kOffsetUnknown;
  return DataOffsetOf(set.table, place);
}

bool FirstPieceStubDamaged(int place, const uint8_t* block, uint32_t bytes) {
  return place == 1 && bytes == kPieceHeaderSize && !HasStubSignature(block);
}

PieceVerdict JudgePieceData(const SetView& set, int place, const PieceData& data,
                            bool check_table_crc) {
  // Comes first because a read that stopped early, say at 1500 of 2000 bytes, would fail the CRC
  // and length checks as well and hide the real cause.
  if (PieceDataCutShort(data)) return PieceVerdict::kCutShort;
  if (PieceDataDamaged(data)) return PieceVerdict::kCrcDiffers;
  if (!InTable(set, place)) return PieceVerdict::kOk;
  // Places count from 1, the table's arrays from 0; InTable has already ruled out a place outside
  // the table.
  if (check_table_crc && data.crc != set.table.crcs[place - 1]) return PieceVerdict::kTableCrc;
  if (data.bytes != set.table.lengths[place - 1]) return PieceVerdict::kLengthDiffers;
  return PieceVerdict::kOk;
}

}  // namespace karv
