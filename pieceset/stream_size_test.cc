/*
 * Checks how a piece's 64-bit size is set and how it is judged against the size of its set.
 * MakeBlock builds a header block in memory, and each test passes such blocks to the functions
 * under test. For a plain piece the size is that of the whole set; with the stream flag it is
 * where the piece's own data ends within the set, and only the last piece's must equal the total.
 */
#include "pieceset/stream_size.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/place_record.h"

namespace karv {
namespace {

constexpr StampRecord kStamp = {0600, 1700000000, 0};

// A data piece's block: its number, its size fields, its place record at
// offset with the stream flag or without.
void MakeBlock(uint8_t* block, uint16_t number, uint64_t size, uint64_t offset, bool stream) {
  // Loading the template also takes away the extension record that an earlier call left in a
  // reused block.
  LoadStubTemplate(block);
  ExtensionRecord r;
  ASSERT_EQ(BuildExtensionRecord(size, 0, "a long name of the file.tar", &r), 0);
  WriteExtensionRecord(block, r);
  // This field keeps only the low 32 bits; the extension record was built from the full size.
  SetHeaderSize(block, static_cast<uint32_t>(size));
  SetHeaderPieceNumber(block, number);
  ASSERT_TRUE(WriteStampRecord(block, kStamp));
  PlaceRecord place = BuildPlaceRecord(offset);
  if (stream) place.flags = kPlaceFromStream;
  ASSERT_TRUE(WritePlaceRecord(block, place));
}

TEST(StreamSize, TheFlagMarksAStreamPiece) {
  uint8_t block[kPieceHeaderSize];
  MakeBlock(block, 1, 100, 0, true);
  EXPECT_TRUE(IsStreamPiece(block));
  MakeBlock(block, 1, 100, 0, false);
  EXPECT_FALSE(IsStreamPiece(block));
  ClearPlaceRecord(block);
  EXPECT_FALSE(IsStreamPiece(block));
}

TEST(StreamSize, SettingTheSizeKeepsTheRecordsAfterIt) {
  uint8_t block[kPieceHeaderSize];
  MakeBlock(block, 2, 0, 0x100000000ull, true);
  // The value needs 33 bits: the header field keeps 0x23456789, and the leading 1 has to come back
  // from the extension record.
  ASSERT_TRUE(SetHeaderSize64(block, 0x123456789ull));
  EXPECT_EQ(GetHeaderSize(block), 0x23456789u);
  EXPECT_EQ(GetHeaderSize64(block), 0x123456789ull);
  StampRecord stamp;
  ASSERT_TRUE(ReadStampRecord(block, &stamp));
  EXPECT_EQ(stamp.mode, 0600u);
  PlaceRecord place;
  ASSERT_TRUE(ReadPlaceRecord(block, &place));
  EXPECT_EQ(place.data_offset, 0x100000000ull);
  EXPECT_EQ(place.flags, kPlaceFromStream);
  // Without an extension record nothing changes.
  LoadStubTemplate(block);
  uint8_t before[kPieceHeaderSize];
  std::memcpy(before, block, sizeof block);
  EXPECT_FALSE(SetHeaderSize64(block, 5));
  EXPECT_EQ(std::memcmp(before, block, sizeof block), 0);
}

TEST(StreamSize, APieceFitsTheSetItEndsIn) {
  struct Row {
    const char* what;
    uint16_t number;
    uint64_t size;    // the piece's size fields
    uint64_t offset;  // its data offset
    bool stream;
    uint64_t set_size;
    bool fits;
  };
  // In the stream rows the size is an end offset: data from 4096 to 5000 fits a set of 5000, an
  // end of 8192 runs past it, and an end of 4000 lies before data that starts at 8192.
  const Row rows[] = {
      {"file set, equal", 1, 5000, 0, false, 5000, true},
      {"file set, smaller", 1, 4096, 0, false, 5000, false},
      {"stream, its end within the set", 1, 4096, 0, true, 5000, true},
      {"stream, its end at the set's", 2, 5000, 4096, true, 5000, true},
      {"stream, its end past the set's", 2, 8192, 4096, true, 5000, false},
      {"stream, its end before its data", 3, 4000, 8192, true, 10000, false},
      {"stream, the last piece equal", kLastPieceNumber, 5000, 4096, true, 5000, true},
      {"stream, the last piece short of the set", kLastPieceNumber, 4999, 4096, true, 5000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    uint8_t block[kPieceHeaderSize];
    MakeBlock(block, row.number, row.size, row.offset, row.stream);
    EXPECT_EQ(PieceSizeFitsSet(block, row.set_size), row.fits);
  }
}

TEST(StreamSize, SizesOfOneSet) {
  uint8_t a[kPieceHeaderSize];
  uint8_t b[kPieceHeaderSize];
  MakeBlock(a, 1, 5000, 0, false);
  MakeBlock(b, 2, 5000, 4096, false);
  EXPECT_TRUE(SameSetSize(a, b));
  MakeBlock(b, 2, 6000, 4096, false);
  EXPECT_FALSE(SameSetSize(a, b));
  // Only b is a stream piece now, so its 6000 is no set size and does not contradict a's 5000, in
  // either order.
  MakeBlock(b, 2, 6000, 4096, true);
  EXPECT_TRUE(SameSetSize(a, b));
  EXPECT_TRUE(SameSetSize(b, a));
}

}  // namespace
}  // namespace karv
