/*
 * Checks both sources of the buffer on a simulated platform that counts live heap blocks and can
 * be told to refuse allocations.
 */
#include "services/transfer_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim_platform.h"

namespace karv {
namespace {

TEST(TransferBuffer, MainMemoryIsZeroFilledAndReleased) {
  SimPlatform sim;
  uint8_t* b = AcquireTransferBuffer(BufferUser::Divide);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, sim.Vram());
  EXPECT_EQ(sim.LiveBlocks(), 1);
  // Covers the whole block, including the 0x800 bytes beyond the most a user fills.
  for (uint32_t i = 0; i < kTransferBufferBytes; ++i) ASSERT_EQ(b[i], 0) << i;
  ReleaseTransferBuffer(b);
  EXPECT_EQ(sim.LiveBlocks(), 0);
  EXPECT_EQ(sim.Output(), "");
}

TEST(TransferBuffer, HeapFailureWarnsAndLendsVram) {
  struct Case {
    BufferUser user;
    const char* second_line;
  };
  // The first warning line is common to both users; only the second differs, and it must match
  // byte for byte.
  const Case cases[] = {
      {BufferUser::Divide, " But it is dainger,it may be cause system down.\n"},
      {BufferUser::Combine, " It is very dainger,it may be cause system down.\n"},
  };
  for (const Case& c : cases) {
    SimPlatform sim;
    sim.FailHeap(true);
    uint8_t* b = AcquireTransferBuffer(c.user);
    EXPECT_EQ(b, sim.Vram());
    EXPECT_EQ(sim.Output(),
              std::string("*Failure on get main memory,so it uses GVRAM.\n") + c.second_line);
    ReleaseTransferBuffer(b);  // borrowed, not freed
    EXPECT_EQ(sim.LiveBlocks(), 0);
  }
}

TEST(TransferBuffer, RepeatedCommandsDoNotLeak) {
  SimPlatform sim;
  for (int i = 0; i < 100; ++i) {
    // Odd rounds combine and even rounds divide, so both users share the one leak count.
    uint8_t* b = AcquireTransferBuffer(i % 2 ? BufferUser::Combine : BufferUser::Divide);
    ASSERT_NE(b, sim.Vram());
    // Writes the last byte a user may fill, 0xF000 - 1.
    b[0xEFFF] = 1;
    ReleaseTransferBuffer(b);
  }
  EXPECT_EQ(sim.LiveBlocks(), 0);
  EXPECT_EQ(sim.Output(), "");
}

}  // namespace
}  // namespace karv
