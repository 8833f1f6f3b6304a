#include "app/job.h"

#include <gtest/gtest.h>

#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

TEST(JobRecords, HeaderIsOneBlockOfTheRecords) {
  JobRecords records;
  EXPECT_EQ(sizeof records.header, kPieceHeaderSize);
  LoadStubTemplate(records.header);
  SetHeaderPieceNumber(records.header, 7);
  EXPECT_EQ(GetHeaderPieceNumber(records.header), 7);
}

// Each run's records are its own: a job works on the records it was made
// from and no other.
TEST(JobRecords, JobsOfTwoRecordsShareNothing) {
  SimPlatform sim;
  JobRecords first;
  JobRecords second;
  const Job a = first.On(sim);
  const Job b = second.On(sim);
  a.paths.piece_counter = 3;
  a.settings.divide_size = 1400;
  a.file_info.size = 99;
  a.extras.recovery = 2;
  SetHeaderPieceNumber(a.header, 5);
  EXPECT_EQ(first.paths.piece_counter, 3);
  EXPECT_EQ(b.paths.piece_counter, 0);
  EXPECT_EQ(b.settings.divide_size, 0u);
  EXPECT_EQ(b.file_info.size, 0u);
  EXPECT_EQ(b.extras.recovery, 0);
  EXPECT_EQ(GetHeaderPieceNumber(second.header), 0);
  EXPECT_EQ(&b.platform, &sim);
}

}  // namespace
}  // namespace karv
