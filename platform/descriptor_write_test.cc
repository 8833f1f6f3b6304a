/*
 * Runs WriteAllToDescriptor on real pipes and a bad descriptor, checking both the returned errno
 * and the bytes that arrive.
 */
#include "platform/descriptor_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/late_reader_test_support.h"

namespace karv {
namespace {

struct Pipe {
  Pipe() {
    // Without this, writing to a pipe with no reader would kill the test process by signal instead
    // of giving EPIPE.
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(pipe(ends), 0);
  }
  ~Pipe() {
    for (int fd : ends) {
      if (fd >= 0) close(fd);
    }
  }
  int ends[2] = {-1, -1};
};

TEST(WriteAllToDescriptor, AllBytesGoOutAndAGoneReaderGivesItsErrno) {
  Pipe p;
  EXPECT_EQ(WriteAllToDescriptor(p.ends[1], "hello", 5), 0);
  char got[8] = {};
  ASSERT_EQ(read(p.ends[0], got, sizeof got), 5);
  EXPECT_EQ(std::string(got, 5), "hello");
  close(p.ends[0]);
  // Marks the end as closed so that the destructor does not close that number again.
  p.ends[0] = -1;
  EXPECT_EQ(WriteAllToDescriptor(p.ends[1], "x", 1), EPIPE);
}

TEST(WriteAllToDescriptor, NothingToWriteWritesNothing) {
  Pipe p;
  EXPECT_EQ(WriteAllToDescriptor(p.ends[1], "", 0), 0);
  close(p.ends[0]);
  p.ends[0] = -1;
  // With no bytes left the loop never calls write, so even a gone reader gives 0, not EPIPE.
  EXPECT_EQ(WriteAllToDescriptor(p.ends[1], "", 0), 0);
}

TEST(WriteAllToDescriptor, ABadDescriptorGivesItsErrno) {
  EXPECT_EQ(WriteAllToDescriptor(-1, "x", 1), EBADF);
}

// A full non-blocking pipe is waited out, not taken for a failed write.
TEST(WriteAllToDescriptor, ANonBlockingPipeIsWaitedOut) {
  Pipe p;
  ASSERT_EQ(fcntl(p.ends[1], F_SETFL, fcntl(p.ends[1], F_GETFL) | O_NONBLOCK), 0);
  // 1 MiB is more than a pipe holds by default on Linux, so the writer meets EAGAIN until the
  // reader drains it.
  const std::string data(1 << 20, 'k');
  pipe_test::LateReader reader(p.ends[0], data.size());
  const int error = WriteAllToDescriptor(p.ends[1], data.data(), data.size());
  const std::string& got = reader.Join();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(got, data);
}

}  // namespace
}  // namespace karv
