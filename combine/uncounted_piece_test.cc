/*
 * Checks which pairs of counts CountLikeSet accepts, that an accepted block then matches the
 * set's, and that a refusal writes nothing at the start of the output.
 */
#include "combine/uncounted_piece.h"

#include <gtest/gtest.h>

#include <cstring>

#include "combine/recovery_set.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"

namespace karv {
namespace {

// A header block with an extension record counting `count` recovery pieces.
void BlockCounting(int count, uint8_t* block) {
  std::memset(block, 0, kPieceHeaderSize);
  ExtensionRecord record = ExtensionRecord();
  // A failed ASSERT leaves only this helper: the block stays zeroed and the test goes on.
  ASSERT_EQ(BuildExtensionRecord(10317, 0, nullptr, &record), 0);
  record.recovery_count = static_cast<uint8_t>(count);
  WriteExtensionRecord(block, record);
}

TEST(CountLikeSetTest, OnlyAnUncountedBlockOfACountingSetIsCounted) {
  struct Row {
    int piece;
    int set;
    bool counted;
  };
  // A piece that counts already is refused with an equal count (2, 2) and with another one (1, 2);
  // with (0, 0) the set has no count to give.
  const Row rows[] = {{0, 2, true}, {0, 99, true}, {2, 2, false}, {1, 2, false}, {0, 0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.piece) + " of " + std::to_string(row.set));
    uint8_t piece[kPieceHeaderSize];
    uint8_t set[kPieceHeaderSize];
    BlockCounting(row.piece, piece);
    BlockCounting(row.set, set);
    uint8_t counted[kPieceHeaderSize];
    // The filler shows a write on refusal: counted[0] must still be 0xAA.
    std::memset(counted, 0xAA, sizeof counted);
    EXPECT_EQ(CountLikeSet(piece, set, counted), row.counted);
    if (row.counted) {
      EXPECT_EQ(SetRecoveryCount(counted), row.set);
      EXPECT_TRUE(SameSetBlock(counted, set));
    } else {
      EXPECT_EQ(counted[0], 0xAA);
    }
  }
}

TEST(CountLikeSetTest, ABlockWithoutARecordIsNotCounted) {
  uint8_t piece[kPieceHeaderSize] = {};
  uint8_t set[kPieceHeaderSize];
  BlockCounting(2, set);
  uint8_t counted[kPieceHeaderSize];
  EXPECT_FALSE(CountLikeSet(piece, set, counted));
}

}  // namespace
}  // namespace karv
