/*
 * Checks the group arithmetic at its limits, and that the mappings between pieces, indexes and
 * groups undo each other. The loss test builds up damage step by step in the same arrays, so its
 * order matters.
 */
#include "pieceset/recovery_groups.h"

#include <gtest/gtest.h>

namespace karv {
namespace {

TEST(RecoveryGroups, OneGroupUpTo255Shards) {
  // With n = 1 a group holds 254 data pieces, so 254 fits one group, 255 needs two and 509 needs
  // three. With n = 99 it holds 156, and 999 pieces need seven. The last four rows have a count
  // out of range.
  struct Case {
    int k, n, groups;
  } cases[] = {{1, 1, 1},    {254, 1, 1},  {255, 1, 2}, {156, 99, 1}, {157, 99, 2},
               {999, 99, 7}, {999, 1, 4},  {999, 2, 4}, {508, 1, 2},  {509, 1, 3},
               {0, 2, 0},    {1000, 2, 0}, {10, 0, 0},  {10, 100, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(RecoveryGroupsFor(c.k, c.n), c.groups) << c.k << " " << c.n;
  }
}

TEST(RecoveryGroups, PiecesInterleave) {
  // 999 pieces in 4 groups: 250, 250, 250 and 249.
  EXPECT_EQ(PiecesInGroup(999, 4, 0), 250);
  EXPECT_EQ(PiecesInGroup(999, 4, 3), 249);
  int seen[1000] = {};
  for (int g = 0; g < 4; ++g) {
    for (int c = 0; c < PiecesInGroup(999, 4, g); ++c) {
      const int p = PieceAt(4, g, c);
      ASSERT_GE(p, 1);
      ASSERT_LE(p, 999);
      ++seen[p];
      EXPECT_EQ(GroupOfPiece(4, p), g);
      EXPECT_EQ(ColumnOfPiece(4, p), c);
    }
  }
  // Exactly one visit each means that the groups neither overlap nor leave a piece out.
  for (int p = 1; p <= 999; ++p) EXPECT_EQ(seen[p], 1) << p;
  // One group: the column is the piece.
  EXPECT_EQ(ColumnOfPiece(1, 17), 16);
  EXPECT_EQ(PieceAt(1, 0, 16), 17);
}

TEST(RecoveryGroups, IndexRunsAcrossGroups) {
  EXPECT_EQ(RecoveryIndex(2, 0, 1), 1);
  EXPECT_EQ(RecoveryIndex(2, 3, 2), 8);
  for (int q = 1; q <= 8; ++q) {
    EXPECT_EQ(RecoveryIndex(2, GroupOfIndex(2, q), NumberOfIndex(2, q)), q);
  }
  EXPECT_EQ(RecoveryIndexLimit(99), kRecoveryIndexMax);
  EXPECT_EQ(RecoveryIndexLimit(2), 8);
  // kRecoveryIndexMax must hold for each n, since fewer recovery pieces per group also mean fewer
  // groups.
  for (int n = 1; n <= 99; ++n) EXPECT_LE(RecoveryIndexLimit(n), kRecoveryIndexMax) << n;
}

TEST(RecoveryGroups, WorstGroupLossCountsEachGroupApart) {
  // 10 pieces in 3 groups of 2 recovery pieces each: indexes 1-2, 3-4, 5-6.
  bool data[10] = {};
  bool recovery[7] = {};
  EXPECT_EQ(WorstGroupLoss(10, 2, 3, data, recovery), 0);
  data[0] = data[1] = data[2] = true;  // one in each group
  EXPECT_EQ(WorstGroupLoss(10, 2, 3, data, recovery), 1);
  data[3] = true;  // piece 4: group 1 again
  // Piece 4 is in group (4 - 1) mod 3 = 0, as piece 1 is, so that group now has two losses while
  // the others have one.
  EXPECT_EQ(WorstGroupLoss(10, 2, 3, data, recovery), 2);
  recovery[2] = true;  // R02 is group 1's
  EXPECT_EQ(WorstGroupLoss(10, 2, 3, data, recovery), 3);
  // One group: every loss counts.
  bool one[7] = {false, true};
  // Four data pieces and index 1 are lost; with a single group they add up to 5.
  EXPECT_EQ(WorstGroupLoss(10, 2, 1, data, one), 5);
}

}  // namespace
}  // namespace karv
