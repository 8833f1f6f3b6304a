#include "divide/source_fields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/stream_size.h"

namespace karv {
namespace {

// A block with its extension record and nothing of the file yet.
void BlankBlock(uint8_t* block) {
  std::memset(block, 0, kPieceHeaderSize);
  ExtensionRecord record;
  ASSERT_EQ(BuildExtensionRecord(0, 0, nullptr, &record), 0);
  WriteExtensionRecord(block, record);
}

// Every fact the piece takes from its file lands in its field; the stamp
// only when the file gave one.
TEST(SourceFields, TheFilesFactsGoIntoTheirFields) {
  for (const bool has_stamp : {false, true}) {
    SCOPED_TRACE(has_stamp ? "with a stamp" : "without a stamp");
    uint8_t block[kPieceHeaderSize];
    BlankBlock(block);
    FileInfo info = FileInfo();
    info.attributes = 0x21;
    info.time = 0x6B2F;
    info.date = 0x5A41;
    info.stamp.mtime_sec = 1700000000;
    info.stamp.mtime_nsec = 123456789;
    info.has_stamp = has_stamp;
    const uint64_t size = (uint64_t{5} << 32) + 77;
    SetSourceFields(block, info, size);
    EXPECT_EQ(GetHeaderAttributes(block), 0x21);
    EXPECT_EQ(GetHeaderTime(block), 0x6B2F);
    EXPECT_EQ(GetHeaderDate(block), 0x5A41);
    EXPECT_EQ(GetHeaderSize(block), 77u);
    EXPECT_EQ(GetHeaderSize64(block), size);
    StampRecord stamp = {};
    EXPECT_EQ(ReadStampRecord(block, &stamp), has_stamp);
    if (has_stamp) {
      EXPECT_EQ(stamp.mtime_sec, info.stamp.mtime_sec);
      EXPECT_EQ(stamp.mtime_nsec, info.stamp.mtime_nsec);
    }
  }
}

}  // namespace
}  // namespace karv
