#include "pieceset/place_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"

namespace karv {
namespace {

class PlaceRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadStubTemplate(block_);
    SetHeaderSize(block_, 0x00000001u);
  }
  // A block with an extension record of a long name of n bytes and, when
  // stamped, the stamp record after it.
  void Records(size_t n, bool stamped) {
    const std::string name(n, 'n');
    ExtensionRecord r;
    ASSERT_EQ(BuildExtensionRecord(0x123456789ull, 0xCAFEF00Du, name.c_str(), &r), 0);
    WriteExtensionRecord(block_, r);
    if (stamped) {
      ASSERT_TRUE(WriteStampRecord(block_, kStamp));
    }
  }
  size_t At(size_t n) const { return kExtensionOffset + kExtensionFixedBytes + n + kStampBytes; }
  static constexpr StampRecord kStamp = {0644, 1700000000, 5};
  uint8_t block_[kPieceHeaderSize];
};

TEST_F(PlaceRecordTest, BytesAsLaidOut) {
  Records(0, true);
  ASSERT_TRUE(WritePlaceRecord(block_, BuildPlaceRecord(0x0102030405060708ull)));
  const uint8_t* r = block_ + At(0);
  const uint8_t want[16] = {'K', 'V', 'P', '1', 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(r, want, sizeof want), 0);
  EXPECT_EQ(GetLe32(r + 16), Crc32Update(0, r, 16));
  // The filler after it stays zero, to the end of the block.
  for (size_t i = At(0) + kPlaceBytes; i < kPieceHeaderSize; ++i) EXPECT_EQ(block_[i], 0) << i;
}

TEST_F(PlaceRecordTest, ReadsBackWhatWasWritten) {
  const uint64_t offsets[] = {0, 1, 0xFFFFFFFFull, 0x100000000ull, ~0ull};
  for (const uint64_t at : offsets) {
    SCOPED_TRACE(at);
    Records(20, true);
    PlaceRecord record = BuildPlaceRecord(at);
    record.flags = kPlaceFromStream;
    ASSERT_TRUE(WritePlaceRecord(block_, record));
    PlaceRecord got = {};
    ASSERT_TRUE(ReadPlaceRecord(block_, &got));
    EXPECT_EQ(got.data_offset, at);
    EXPECT_EQ(got.flags, kPlaceFromStream);
    ASSERT_TRUE(SetPlaceDataOffset(block_, 77));
    ASSERT_TRUE(ReadPlaceRecord(block_, &got));
    EXPECT_EQ(got.data_offset, 77u);
    EXPECT_EQ(got.flags, kPlaceFromStream);
    // The records before it are untouched.
    StampRecord stamp;
    ASSERT_TRUE(ReadStampRecord(block_, &stamp));
    EXPECT_EQ(stamp.mtime_sec, kStamp.mtime_sec);
  }
}

TEST_F(PlaceRecordTest, OnlyWhereTheStampRecordIsAndItFits) {
  struct Case {
    size_t name_bytes;
    bool stamped;
    bool fits;
  } cases[] = {
      {0, true, true},
      {kPlaceNameMax, true, true},
      {kPlaceNameMax + 1, true, false},
      {kStampNameMax, true, false},
      {0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name_bytes);
    Records(c.name_bytes, c.stamped);
    uint8_t before[kPieceHeaderSize];
    std::memcpy(before, block_, sizeof before);
    EXPECT_EQ(WritePlaceRecord(block_, BuildPlaceRecord(5)), c.fits);
    if (!c.fits) {
      EXPECT_EQ(std::memcmp(before, block_, sizeof before), 0);
    }
    PlaceRecord got = {};
    EXPECT_EQ(ReadPlaceRecord(block_, &got), c.fits);
    EXPECT_EQ(SetPlaceDataOffset(block_, 9), c.fits);
  }
  // No extension record at all: nothing.
  LoadStubTemplate(block_);
  EXPECT_FALSE(WritePlaceRecord(block_, BuildPlaceRecord(5)));
}

TEST_F(PlaceRecordTest, InvalidRecordsReadAsNone) {
  struct Case {
    const char* what;
    size_t at;  // byte changed, from the record's start (kPlaceBytes: the stamp's checksum)
  } cases[] = {
      {"signature", 3}, {"offset", 4},    {"flags", 12},
      {"reserved", 13}, {"reserved", 15}, {"checksum", 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records(0, true);
    ASSERT_TRUE(WritePlaceRecord(block_, BuildPlaceRecord(1024)));
    block_[At(0) + c.at] ^= 0x40;
    PlaceRecord got = {};
    EXPECT_FALSE(ReadPlaceRecord(block_, &got));
    EXPECT_FALSE(SetPlaceDataOffset(block_, 1));
  }
  // A reserved byte set with the checksum made to match is still no record.
  Records(0, true);
  ASSERT_TRUE(WritePlaceRecord(block_, BuildPlaceRecord(1024)));
  uint8_t* r = block_ + At(0);
  r[14] = 1;
  SetLe32(r + 16, Crc32Update(0, r, 16));
  PlaceRecord got = {};
  EXPECT_FALSE(ReadPlaceRecord(block_, &got));
  // A damaged stamp record before it takes the place record with it.
  Records(0, true);
  ASSERT_TRUE(WritePlaceRecord(block_, BuildPlaceRecord(1024)));
  block_[At(0) - 1] ^= 1;
  EXPECT_FALSE(ReadPlaceRecord(block_, &got));
}

TEST_F(PlaceRecordTest, ClearedAndKeptAcrossTheDataCrc) {
  Records(3, true);
  ASSERT_TRUE(WritePlaceRecord(block_, BuildPlaceRecord(4096)));
  // Setting the data CRC rewrites the extension record; both records after
  // it stay.
  ASSERT_TRUE(SetExtensionDataCrc(block_, 0x11223344u));
  PlaceRecord got = {};
  ASSERT_TRUE(ReadPlaceRecord(block_, &got));
  EXPECT_EQ(got.data_offset, 4096u);
  StampRecord stamp;
  EXPECT_TRUE(ReadStampRecord(block_, &stamp));
  ClearPlaceRecord(block_);
  EXPECT_FALSE(ReadPlaceRecord(block_, &got));
  for (size_t i = At(3); i < kPieceHeaderSize; ++i) EXPECT_EQ(block_[i], 0) << i;
  EXPECT_TRUE(ReadStampRecord(block_, &stamp));
}

}  // namespace
}  // namespace karv
