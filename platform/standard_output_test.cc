#include "platform/standard_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace karv {
namespace {

// Descriptor 1 on the write end of a pipe for the test's span, put back after.
class StandardOutputOnAPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(pipe(ends_), 0);
    saved_ = dup(STDOUT_FILENO);
    ASSERT_GE(saved_, 0);
    ASSERT_EQ(dup2(ends_[1], STDOUT_FILENO), STDOUT_FILENO);
    close(ends_[1]);
  }
  void TearDown() override {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    if (ends_[0] >= 0) close(ends_[0]);
  }
  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

TEST_F(StandardOutputOnAPipe, AllBytesGoOutAndAGoneReaderIsToldApart) {
  EXPECT_FALSE(StandardOutputIsATerminal());
  EXPECT_EQ(WriteAllToStandardOutput("hello", 5), 5);
  char got[8] = {};
  ASSERT_EQ(read(ends_[0], got, sizeof got), 5);
  EXPECT_EQ(std::string(got, 5), "hello");
  close(ends_[0]);
  ends_[0] = -1;
  EXPECT_EQ(WriteAllToStandardOutput("x", 1), Platform::kStandardOutputClosed);
}

}  // namespace
}  // namespace karv
