/*
 * Pins down the order in which JudgePieceHeader and JudgePieceData find faults. Many rows carry
 * two faults at once, and the verdict expected is that of the earlier check. The blocks are built
 * in memory by HeaderBlock and the data totals are filled in by hand, so no piece file is read.
 * PlainSet gives each test its reference set, which the data test extends with a recovery table.
 */
#include "combine/piece_judge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "combine/combine_reference.h"
#include "combine/piece_set_test_support.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/place_record.h"

namespace karv {
namespace {

using testing_sets::HeaderBlock;
using testing_sets::SetIdentity;

// A plain set of 3000 bytes, or one with recovery pieces whose table holds
// two data pieces of 2000 and 1000 bytes.
SetView PlainSet(FileInfo* info) {
  SetView set = SetView();
  const std::string block = HeaderBlock(SetIdentity(), 3000, 1);
  std::memcpy(set.block, block.data(), kPieceHeaderSize);
  // The reference values are taken from the set's own block, so a block built from an unchanged
  // SetIdentity and size 3000 matches in every field compared.
  FillReferenceValues(set.block, info, &set.reference);
  return set;
}

TEST(JudgePieceHeader, OneOrderForEveryHeaderOfAPlainSet) {
  struct Row {
    const char* what;
    int place;
    uint16_t number;
    uint32_t bytes;
    // Alters the identity before the block is built from it; null keeps the set's own.
    std::function<void(SetIdentity*)> change;
    PieceVerdict verdict;
    HeaderField field;
  };
  // The rows with two faults fix the order: a block cut at 600 bytes is short even if it is
  // numbered 5 and has another time, and a wrong number outranks another date. The last mark
  // passes at place 3 because a plain set does not tell how many pieces it has.
  const Row rows[] = {
      {"its own place", 2, 2, kPieceHeaderSize, nullptr, PieceVerdict::kOk, HeaderField::None},
      {"the last mark", 3, kLastPieceNumber, kPieceHeaderSize, nullptr, PieceVerdict::kOk,
       HeaderField::None},
      {"cut within the block", 2, 2, 600, nullptr, PieceVerdict::kShortHeader, HeaderField::None},
      {"cut and another set's", 2, 5, 600, [](SetIdentity* s) { s->time += 1; },
       PieceVerdict::kShortHeader, HeaderField::None},
      {"another place", 2, 3, kPieceHeaderSize, nullptr, PieceVerdict::kOutOfPlace,
       HeaderField::None},
      {"another place of another set", 2, 3, kPieceHeaderSize, [](SetIdentity* s) { s->date += 1; },
       PieceVerdict::kOutOfPlace, HeaderField::None},
      {"another set's date", 2, 2, kPieceHeaderSize, [](SetIdentity* s) { s->date += 1; },
       PieceVerdict::kOtherSet, HeaderField::Date},
      {"another set's name", 2, 2, kPieceHeaderSize, [](SetIdentity* s) { s->name = "X.LZH"; },
       PieceVerdict::kOtherSet, HeaderField::Name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FileInfo info = FileInfo();
    const SetView set = PlainSet(&info);
    SetIdentity id;
    if (row.change) row.change(&id);
    const std::string block = HeaderBlock(id, 3000, row.number);
    // With the offset unknown no place record is compared, which leaves size, number and fields to
    // decide.
    const HeaderVerdict got =
        JudgePieceHeader(set, info, row.place, kOffsetUnknown,
                         reinterpret_cast<const uint8_t*>(block.data()), row.bytes);
    EXPECT_EQ(got.verdict, row.verdict);
    EXPECT_EQ(got.field, row.field);
  }
}

TEST(JudgePieceHeader, TheSizeIsTheSetsOneSize) {
  FileInfo info = FileInfo();
  const SetView set = PlainSet(&info);
  // The number fits place 2 and the identity is the set's, so 3001 against 3000 is the one
  // difference left to find.
  const std::string block = HeaderBlock(SetIdentity(), 3001, 2);
  const HeaderVerdict got = JudgePieceHeader(set, info, 2, kOffsetUnknown,
                                             reinterpret_cast<const uint8_t*>(block.data()), 1024);
  EXPECT_EQ(got.verdict, PieceVerdict::kOtherSet);
  EXPECT_EQ(got.field, HeaderField::Size);
}

// Where the block carries the place record, its data offset must be the
// bytes the caller counted before the piece; a block without the record, or
// a caller that cannot tell, is judged as before. Another set's field is
// found first.
TEST(JudgePieceHeader, APlaceRecordElsewhereIsOutOfPlace) {
  struct Row {
    const char* what;
    bool record;
    uint64_t offset;
    uint32_t size;  // of the block's set
    PieceVerdict verdict;
  };
  // The record, where there is one, says 2000. Offset 0 contradicts it, while kOffsetUnknown
  // leaves it uncompared.
  const Row rows[] = {
      {"at its place", true, 2000, 3000, PieceVerdict::kOk},
      {"elsewhere", true, 0, 3000, PieceVerdict::kOutOfPlace},
      {"offset not known", true, kOffsetUnknown, 3000, PieceVerdict::kOk},
      {"no record", false, 0, 3000, PieceVerdict::kOk},
      {"another set's size first", true, 0, 3001, PieceVerdict::kOtherSet},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FileInfo info = FileInfo();
    const SetView set = PlainSet(&info);
    // Numbered as a last piece, the block passes the number check at place 2, so a wrong place can
    // show only through the record's offset.
    std::string block = HeaderBlock(SetIdentity(), row.size, kLastPieceNumber);
    uint8_t* b = reinterpret_cast<uint8_t*>(&block[0]);
    if (row.record) {
      ExtensionRecord record;
      // A failed ASSERT ends the test here, so no verdict is taken from a block with some of its
      // records missing.
      ASSERT_EQ(BuildExtensionRecord(row.size, 0, nullptr, &record), 0);
      WriteExtensionRecord(b, record);
      ASSERT_TRUE(WriteStampRecord(b, StampRecord{0644, 1600000000, 0}));
      ASSERT_TRUE(WritePlaceRecord(b, BuildPlaceRecord(2000)));
    }
    // The row of size 3001 expects true here but kOtherSet below: the offset does differ, yet the
    // judge finds the size first.
    EXPECT_EQ(OffsetDiffers(b, row.offset), row.record && row.offset == 0);
    EXPECT_EQ(JudgePieceHeader(set, info, 2, row.offset, b, kPieceHeaderSize).verdict, row.verdict);
  }
}

TEST(JudgePieceData, ReadThenRecordCrcThenTableCrcThenLength) {
  struct Row {
    const char* what;
    uint64_t entry_size;  // header included
    uint64_t bytes;
    bool check_crc;
    uint32_t crc;
    bool table_crc;  // the caller checks the table's CRC
    PieceVerdict verdict;
  };
  // The table: piece 1 holds 2000 bytes of CRC 7.
  const Row rows[] = {
      {"whole and right", 3024, 2000, true, 7, true, PieceVerdict::kOk},
      {"cut short", 3024, 1500, true, 1, true, PieceVerdict::kCutShort},
      {"its record's CRC", 3024, 2000, true, 8, true, PieceVerdict::kCrcDiffers},
      {"no record CRC, the table's", 3024, 2000, false, 8, true, PieceVerdict::kTableCrc},
      {"the table's CRC not asked", 3024, 2000, false, 8, false, PieceVerdict::kOk},
      {"the table's length", 2524, 1500, false, 7, true, PieceVerdict::kLengthDiffers},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FileInfo info = FileInfo();
    SetView set = PlainSet(&info);
    set.recovery_count = 1;
    set.have_table = true;
    // Two data pieces put place 1 inside the table; the second one's values stay zero, as it is
    // not judged.
    set.table.data_pieces = 2;
    set.table.lengths[0] = 2000;
    set.table.crcs[0] = 7;
    PieceData data = PieceData();
    data.entry_size = row.entry_size;
    data.header_bytes = kPieceHeaderSize;
    data.bytes = row.bytes;
    data.check_crc = row.check_crc;
    data.want_crc = 7;
    data.crc = row.crc;
    EXPECT_EQ(JudgePieceData(set, 1, data, row.table_crc), row.verdict);
    // A place the table does not know is judged by the record alone.
    set.have_table = false;
    // The same data is judged again without the table: the two verdicts that come from the table
    // turn into kOk, the others must not change.
    EXPECT_EQ(JudgePieceData(set, 1, data, row.table_crc),
              row.verdict == PieceVerdict::kTableCrc || row.verdict == PieceVerdict::kLengthDiffers
                  ? PieceVerdict::kOk
                  : row.verdict);
  }
}

}  // namespace
}  // namespace karv
