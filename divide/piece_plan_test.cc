#include "divide/piece_plan.h"

#include <gtest/gtest.h>

#include "app/job.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "platform/sim_platform.h"
#include "services/drive_services.h"

namespace karv {
namespace {

constexpr uint32_t kShardKb = static_cast<uint32_t>(kRecoveryShardMax >> 10);
// Sized by free space, the room left for the largest table (12,016 bytes)
// brings the largest piece down to a long set's shard cap.
constexpr uint32_t kGroupsShardKb = static_cast<uint32_t>(kRecoveryGroupsShardMax >> 10);

struct Case {
  const char* what;
  bool fixed_piece_size;
  uint32_t divide_size;
  uint64_t piece_bytes;
  int recovery;
  uint32_t free_kb;
  uint32_t want_kb;
  uint64_t want_bytes;
};

PieceSize SizeFor(const Case& c) {
  SimPlatform sim;
  JobRecords records;
  records.settings.fixed_piece_size = c.fixed_piece_size;
  records.settings.divide_size = c.divide_size;
  records.extras.piece_bytes = c.piece_bytes;
  records.extras.recovery = c.recovery;
  return SizeOfPiece(PlanPieces(records.On(sim)), c.free_kb);
}

// Only a piece sized by the medium's free space leaves room on it for the
// recovery table; a size letter or an exact size in bytes is the piece.
TEST(SizeOfPiece, LeavesRoomForTheTableOnlyWhenSizedByFreeSpace) {
  const Case cases[] = {
      // 12 KB: the table of the longest set a set with recovery pieces can be.
      {"free space", 0, 0, 0, 1, 100, 88, 88 * 1024},
      {"free space of a long set", 0, 0, 0, 99, 100, 88, 88 * 1024},
      {"size letter", 1, 100, 0, 1, 100, 100, 100 * 1024},
      {"size in bytes", 0, 0, 102400, 1, 100, 100, 102400},
  };
  for (const Case& c : cases) {
    const PieceSize piece = SizeFor(c);
    EXPECT_EQ(piece.kb, c.want_kb) << c.what;
    EXPECT_EQ(piece.bytes, c.want_bytes) << c.what;
  }
}

// A piece file fits 32 bits, and with recovery pieces its data is a shard;
// bytes overrule a letter, a letter the free space; a fixed drive's room is
// the bytes rounded up to a kilobyte.
TEST(SizeOfPiece, CapsAndWhatDecides) {
  const uint64_t max_bytes = static_cast<uint64_t>(kMaxPieceKb) << 10;
  const Case cases[] = {
      {"free space", 0, 0, 0, 0, 1440, 1440, 1440 * 1024},
      {"free space past the cap", 0, 0, 0, 0, 0xFFFFFFFFu, kMaxPieceKb, max_bytes},
      {"free space past the shard", 0, 0, 0, 2, 0xFFFFFFFFu, kGroupsShardKb,
       kRecoveryGroupsShardMax},
      {"free space under the table", 0, 0, 0, 2, 2, 1, 1024},
      {"free space at the table", 0, 0, 0, 2, 12, 1, 1024},
      {"free space a kilobyte past the table", 0, 0, 0, 2, 13, 1, 1024},
      {"free space two kilobytes past the table", 0, 0, 0, 2, 14, 2, 2048},
      {"letter", 1, 1440, 0, 0, 5, 1440, 1440 * 1024},
      {"letter past the cap", 1, 0xFFFFFFFFu, 0, 0, 5, kMaxPieceKb, max_bytes},
      {"letter past the shard", 1, kMaxPieceKb, 0, 1, 5, kShardKb, kRecoveryShardMax},
      {"bytes over a letter", 1, 1440, 1000, 0, 5, 1, 1000},
      {"bytes rounded up", 0, 0, 1025, 0, 5, 2, 1025},
      {"bytes past the cap", 0, 0, max_bytes + 1, 0, 5, kMaxPieceKb, max_bytes},
      {"bytes past the shard", 0, 0, max_bytes, 3, 5, kShardKb, kRecoveryShardMax},
  };
  for (const Case& c : cases) {
    const PieceSize piece = SizeFor(c);
    EXPECT_EQ(piece.kb, c.want_kb) << c.what;
    EXPECT_EQ(piece.bytes, c.want_bytes) << c.what;
  }
}

// Sized by free space with recovery pieces, a medium takes a piece only
// with 2 KB of data room past the table's: the room a piece left on its
// medium takes none.
TEST(PlanPieces, TheLeastFreeRoomOfAMedium) {
  const struct {
    const char* what;
    bool fixed_piece_size;
    int recovery;
    uint32_t want;
  } cases[] = {
      {"free space", false, 0, 5},
      {"free space with recovery pieces", false, 2, 14},
      {"size letter", true, 2, 0},
  };
  for (const auto& c : cases) {
    SimPlatform sim;
    JobRecords records;
    records.settings.fixed_piece_size = c.fixed_piece_size;
    records.settings.divide_size = 100;
    records.extras.recovery = c.recovery;
    EXPECT_EQ(PlanPieces(records.On(sim)).least_free_kb, c.want) << c.what;
  }
}

// The last piece needs only its own room past the table's: a medium with
// less than the least room for a whole piece still takes the rest.
TEST(LeastFreeKb, TheRestOfTheFileNeedsOnlyItsOwnRoom) {
  SimPlatform sim;
  JobRecords records;
  records.extras.recovery = 2;
  const PiecePlan plan = PlanPieces(records.On(sim));
  const struct {
    uint64_t remaining;
    uint64_t want;
  } cases[] = {
      {600, 13},         // one kilobyte past the table's twelve
      {2048, 14},        // two: the least room of any piece
      {1ull << 40, 14},  // a piece that is not the last
  };
  for (const auto& c : cases) EXPECT_EQ(LeastFreeKb(plan, c.remaining), c.want) << c.remaining;
  PiecePlan plain = plan;
  plain.table_room_kb = 0;
  plain.least_free_kb = kMinFreeKb;
  EXPECT_EQ(LeastFreeKb(plain, 600), 1u);  // the drive's own floor, 5 KB, still holds
  // The piece sized for 13 KB free holds the 600 bytes.
  EXPECT_GE(SizeOfPiece(plan, 13).bytes, 600u);
}

TEST(PlannedPieces, FixedSizesCountFreeSpaceDoesNot) {
  PiecePlan plan;
  plan.sizing = PieceSizing::kExactBytes;
  plan.exact_bytes = 1000;
  EXPECT_EQ(PlannedPieces(plan, 0), 1u);
  EXPECT_EQ(PlannedPieces(plan, 1000), 1u);
  EXPECT_EQ(PlannedPieces(plan, 1001), 2u);
  plan.sizing = PieceSizing::kFixedKb;
  plan.fixed_kb = 2;
  EXPECT_EQ(PlannedPieces(plan, 4097), 3u);
  plan.fixed_kb = 0;
  EXPECT_GT(PlannedPieces(plan, 1), kMaxPieces);
  plan.sizing = PieceSizing::kFreeSpace;
  EXPECT_EQ(PlannedPieces(plan, 1u << 30), 0u);
}

}  // namespace
}  // namespace karv
