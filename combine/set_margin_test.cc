/*
 * Checks the margin's arithmetic and its wording separately, on plain numbers with no set behind
 * them.
 */
#include "combine/set_margin.h"

#include <gtest/gtest.h>

namespace karv {
namespace {

TEST(SetMargin, LossesLeftAreTheRecoveryPiecesLessThoseLost) {
  struct Case {
    int recovery_count;
    int lost;
    int losses;
  };
  // Losses beyond the recovery pieces stop at 0: 2 with 3 lost gives 0, not -1, and so does a
  // plain set with 1 lost.
  const Case cases[] = {{1, 0, 1},   {2, 0, 2},   {2, 1, 1}, {2, 2, 0}, {2, 3, 0},
                        {99, 0, 99}, {99, 98, 1}, {0, 0, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SurvivableLosses(c.recovery_count, c.lost), c.losses)
        << c.recovery_count << " recovery pieces, " << c.lost << " lost";
  }
}

TEST(SetMargin, LineCountsThePieces) {
  EXPECT_EQ(SurvivableLossesLine(0), "It survives no further loss.");
  // Only a margin of 1 takes the singular.
  EXPECT_EQ(SurvivableLossesLine(1), "It survives the loss of any 1 more piece.");
  EXPECT_EQ(SurvivableLossesLine(2), "It survives the loss of any 2 more pieces.");
  EXPECT_EQ(SurvivableLossesLine(99), "It survives the loss of any 99 more pieces.");
}

}  // namespace
}  // namespace karv
