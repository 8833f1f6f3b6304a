#include "platform/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/late_reader_test_support.h"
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

// A pipe another program made non-blocking: a full pipe is waited out, not
// taken for a failed write.
TEST_F(StandardOutputOnAPipe, ANonBlockingPipeIsWaitedOut) {
  ASSERT_EQ(fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK), 0);
  const std::string data(1 << 20, 'k');
  pipe_test::LateReader reader(ends_[0], data.size());
  const int64_t written = WriteAllToStandardOutput(data.data(), data.size());
  const std::string& got = reader.Join();
  fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) & ~O_NONBLOCK);
  EXPECT_EQ(written, static_cast<int64_t>(data.size()));
  EXPECT_EQ(got, data);
}

}  // namespace
}  // namespace karv
