/*
 * Runs CheckCombineSpace on an output opened on a simulated drive A:, with the drive's free bytes
 * set by the test or the drive removed. The tests compare the exit code and the printed lines, and
 * look whether the file still exists. VodarnClose tells who holds the handle afterwards: -1 when
 * the check has closed it, 0 when it was still open.
 */
#include "combine/combine_space.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/sim_platform.h"
#include "services/vodarn_test_support.h"

namespace karv {
namespace {

const std::string kTooShort = "Too short free area on target drive.\n";

class CombineSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    out_host_ = sim_.DriveDir('A') + "/BIG.LZH";
    handle_ = VodarnOpen("A:\\BIG.LZH", "wb");
    ASSERT_NE(handle_, 0);
  }
  // Leaves beside_old and keep at false, so a shortage must close and delete the output.
  int Run(uint64_t size) { return CheckCombineSpace(files_, "A:\\BIG.LZH", handle_, size).code; }
  bool OutputExists() const { return access(out_host_.c_str(), F_OK) == 0; }

  SimPlatform sim_;

  // Built from sim_, so it has to be declared after it.
  Vodarn files_{sim_};
  std::string out_host_;
  Handle handle_ = 0;
};

TEST_F(CombineSpace, SmallFileNeedsSixKilobytes) {
  // 100 bytes fit into 5000, so the minimum alone refuses and the two size lines stay out.
  sim_.SetFreeBytes('A', {5000});
  EXPECT_EQ(Run(100), 1);
  EXPECT_EQ(sim_.Output(), kTooShort);
  EXPECT_FALSE(OutputExists());
  EXPECT_EQ(VodarnClose(handle_), -1);  // already closed
}

TEST_F(CombineSpace, LargerThanFreeShowsThreeLines) {
  sim_.SetFreeBytes('A', {50000});
  EXPECT_EQ(Run(100000), 1);
  EXPECT_EQ(sim_.Output(),
            "Combining file size          100000Byte\n"
            "Target drive free area        50000Byte\n" +
                kTooShort);
  EXPECT_FALSE(OutputExists());
  EXPECT_EQ(VodarnClose(handle_), -1);
}

TEST_F(CombineSpace, FitsExactlyOrWithRoom) {
  const struct {
    uint32_t size;
    uint64_t free;
  } cases[] = {{6144, 6144}, {0, 6144}, {0xFFFFFFFFu, 0x100000000ULL}, {1, 5ULL << 40}};
  // One handle serves all the rows, because a passed check leaves it open. The row of 0xFFFFFFFF
  // bytes has one byte to spare, with a free figure that no longer fits 32 bits.
  for (const auto& c : cases) {
    sim_.SetFreeBytes('A', {c.free});
    EXPECT_EQ(Run(c.size), 0) << c.size;
  }
  EXPECT_EQ(sim_.Output(), "");
  EXPECT_TRUE(OutputExists());
  EXPECT_EQ(VodarnClose(handle_), 0);  // still the caller's
}

TEST_F(CombineSpace, FailedQueryKeepsTheEmptyOutput) {
  sim_.RemoveDrive('A');
  EXPECT_EQ(Run(100), 1);
  EXPECT_EQ(sim_.Output(), "Error       Error Code  = -1    L0339\n");
  EXPECT_TRUE(OutputExists());
  VodarnClose(handle_);
}

}  // namespace
}  // namespace karv
