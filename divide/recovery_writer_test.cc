#include "divide/recovery_writer.h"

#include <gtest/gtest.h>

#include "app/job.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

// Only a piece sized by the medium's free space leaves room on it for the
// recovery table; a size letter or an exact size in bytes is the piece.
TEST(RecoveryPieceKb, LeavesRoomForTheTableOnlyWhenSizedByFreeSpace) {
  struct Case {
    const char* what;
    int16_t size_choice;
    uint32_t piece_bytes;
    uint32_t want;
  } cases[] = {
      {"free space", 0, 0, 97},
      {"size letter", 1, 0, 100},
      {"size in bytes", 0, 102400, 100},
  };
  for (const Case& c : cases) {
    SimPlatform sim;
    JobRecords records;
    records.settings.size_choice = c.size_choice;
    records.extras.piece_bytes = c.piece_bytes;
    records.extras.recovery = 1;
    RecoveryWriter w;
    w.count = 1;
    EXPECT_EQ(RecoveryPieceKb(records.On(sim), w, 100), c.want) << c.what;
  }
}

}  // namespace
}  // namespace karv
