/*
 * Drives streams through the simulated platform: one test feeds a real FIFO from a second thread,
 * the other reads input set from a file and makes one read fail. Both follow a single handle from
 * OpenStream through ReadHandle to CloseHandle, asking StreamFailed to tell an end from a failure.
 */
#include "platform/host_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/sim_platform.h"

namespace karv {
namespace {

TEST(HostStream, AFifoIsKnownAndOpenedAsAStream) {
  SimPlatform sim;
  const std::string fifo = sim.DriveDir('A') + "/PIPE.BIN";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  SimPlatform::WriteFile(sim.DriveDir('A') + "/FILE.BIN", "x");
  EXPECT_TRUE(sim.IsFifo("A:\\PIPE.BIN"));
  EXPECT_FALSE(sim.IsFifo("A:\\FILE.BIN"));
  EXPECT_FALSE(sim.IsFifo("A:\\NONE.BIN"));
  // A file is no stream to open by its name.
  EXPECT_EQ(sim.OpenStream("A:\\FILE.BIN"), 0);
  // The writer comes, writes in parts and goes: the read waits for the whole count.
  std::thread writer([&] {
    // Opening a FIFO for writing blocks until a reader has it open, and the reader's open waits
    // likewise, so the two ends need separate threads.
    const int w = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(write(w, "abcd", 4), 4);
      usleep(10000);
    }
    close(w);
  });
  const int fd = sim.OpenStream("A:\\PIPE.BIN");
  ASSERT_GT(fd, 2);
  char buffer[16];
  // Ten bytes take two whole parts and 2 of the third's 4, leaving 2 for the next read.
  EXPECT_EQ(sim.ReadHandle(fd, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), "abcdabcdab");
  EXPECT_EQ(sim.ReadHandle(fd, buffer, 10), 2);  // the rest, then the end
  EXPECT_EQ(sim.ReadHandle(fd, buffer, 10), 0);
  EXPECT_FALSE(sim.StreamFailed(fd));
  writer.join();
  sim.CloseHandle(fd);
}

TEST(HostStream, AFailedReadIsKeptUntilClosed) {
  SimPlatform sim;
  SimPlatform::WriteFile(sim.Root() + "/in", std::string(100, 'z'));
  sim.SetInput(sim.Root() + "/in");
  EXPECT_FALSE(sim.InputIsTerminal());
  const int fd = sim.OpenStream(nullptr);
  ASSERT_GT(fd, 2);
  char buffer[64];
  EXPECT_EQ(sim.ReadHandle(fd, buffer, 10), 10);
  // Makes the next file call fail while 90 of the 100 bytes are unread, so the -1 cannot come from
  // the input's end.
  sim.FailCall(sim.FileCalls() + 1);
  EXPECT_EQ(sim.ReadHandle(fd, buffer, 10), -1);
  EXPECT_TRUE(sim.StreamFailed(fd));
  sim.CloseHandle(fd);
  EXPECT_FALSE(sim.StreamFailed(fd));
  sim.SetInput(sim.Root() + "/in", true);
  EXPECT_TRUE(sim.InputIsTerminal());
}

}  // namespace
}  // namespace karv
