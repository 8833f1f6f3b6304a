/*
 * Checks that index and name convert into each other at the edges of the range and where the
 * letter changes, and that near misses give 0.
 */
#include "app/recovery_piece_name.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/job.h"

namespace karv {
namespace {

TEST(RecoveryPieceName, IndexGivesTheSuffixAndBack) {
  JobRecords r;
  // The folder is joined to the base name as it stands, so it must already end in its separator.
  std::snprintf(r.paths.target_path, sizeof r.paths.target_path, "B:\\");
  std::snprintf(r.paths.base_name, sizeof r.paths.base_name, "DATA");
  const struct {
    int index;
    const char* name;
  } cases[] = {{1, "B:\\DATA.R01"},
               {99, "B:\\DATA.R99"},
               {100, "B:\\DATA.S00"},
               {208, "B:\\DATA.T08"},
               {693, "B:\\DATA.X93"}};
  for (const auto& c : cases) {
    char name[64];
    RecoveryPieceNameOf(r.paths, PieceFolder::kTarget, c.index, name, sizeof name);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(RecoveryNumberOfName(name), c.index) << name;
  }
  // Either case; nothing past the largest index, nor R00, nor a data piece.
  EXPECT_EQ(RecoveryNumberOfName("B:\\DATA.s01"), 101);
  // X94 decodes to 694, one past the largest index, and Z00 to 800; Q01 fails on its letter, R1 on
  // its length.
  const char* none[] = {"B:\\DATA.R00", "B:\\DATA.X94", "B:\\DATA.Z00", "B:\\DATA.Q01",
                        "B:\\DATA.001", "B:\\DATA.R1",  "B:\\DATA.EXE"};
  for (const char* path : none) EXPECT_EQ(RecoveryNumberOfName(path), 0) << path;
}

}  // namespace
}  // namespace karv
