/*
 * Runs two blocks through the divide's sink into a simulated drive, once without a write limit and
 * once with one that cuts the second block short. It then compares the piece's count and CRC, and
 * the file read back, with the bytes the sink reported as taken.
 */
#include "divide/piece_sink.h"

#include <gtest/gtest.h>

#include <string>

#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"
#include "services/vodarn.h"
#include "services/vodarn_test_support.h"

namespace karv {
namespace {

// A simulated platform whose handle writes draw on a byte budget, which is how the test gets a
// short write; the starting -1 sets no limit.
class BudgetSim : public SimPlatform {
 public:
  int64_t budget = -1;
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    return sim_test::WriteWithinBudget(*this, budget, handle, buffer, n);
  }
};

// The piece file takes each block after its header; the data CRC and the
// count follow what the file took, a short write's taken part included.
TEST(DividePieceSink, WritesInOrderAndCountsWhatTheFileTook) {
  for (int64_t budget : {int64_t{-1}, int64_t{5000}}) {
    SCOPED_TRACE(budget);
    BudgetSim sim;
    const Vodarn files{sim};
    const std::string a = sim.DriveDir('A');
    Handle h = VodarnOpen("A:\\P.001", "wb");
    ASSERT_NE(h, 0);
    const std::string header(kPieceHeaderSize, 'H');
    ASSERT_EQ(VodarnWrite(header.data(), 1, kPieceHeaderSize, h), kPieceHeaderSize);
    RecoveryWriter recovery;
    // The count starts at kPieceHeaderSize because the header was already written straight to the
    // handle, outside the sink and its CRC.
    DividePiece piece{OutputFile{h, nullptr, &files},
                      &recovery,
                      1,
                      kPieceHeaderSize,
                      0,
                      Done(),
                      false,
                      nullptr,
                      0};
    const OutputSink sink = SinkToDividePiece(&piece);
    sim.budget = budget;  // from the data on
    const std::string one(3000, 'x'), two(3000, 'y');
    EXPECT_EQ(sink.write(sink.self, one.data(), 3000, 0), 3000u);
    const uint32_t put = sink.write(sink.self, two.data(), 3000, 3000);
    // Of the 5000 bytes, the first block uses 3000, which leaves 2000 for the second.
    EXPECT_EQ(put, budget < 0 ? 3000u : 2000u);
    VodarnClose(h);
    const std::string data = one + two.substr(0, put);
    EXPECT_EQ(piece.file_bytes, kPieceHeaderSize + data.size());
    EXPECT_EQ(piece.crc, Crc32Update(0, data.data(), data.size()));
    // A short write by the file alone does not break the sink; only a failed parity does.
    EXPECT_FALSE(piece.broken);
    ASSERT_NE(sink.broken, nullptr);
    EXPECT_FALSE(*sink.broken);
    EXPECT_EQ(SimPlatform::ReadFile(a + "/P.001"), header + data);
  }
}

}  // namespace
}  // namespace karv
