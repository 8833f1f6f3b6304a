#include "services/piece_copy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pieceset/crc32.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"
#include "services/output_sink.h"
#include "services/piece_data.h"
#include "services/vodarn.h"

namespace karv {
namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return s;
}

// The piece and file figures of every bar drawn, in order.
std::vector<std::pair<uint64_t, uint64_t>> Draws(const std::string& out) {
  std::vector<std::pair<uint64_t, uint64_t>> draws;
  const std::string back = "\r\x1b[1A";
  size_t from = 0;
  for (size_t at = out.find(back); at != std::string::npos; at = out.find(back, from)) {
    unsigned long long piece = 0, piece_all = 0, file = 0, file_all = 0;
    const std::string two = out.substr(from, at - from);
    const size_t nl = two.find('\n');
    std::sscanf(two.c_str(), "%llu/%llu", &piece, &piece_all);
    std::sscanf(two.c_str() + nl + 1, "%llu/%llu", &file, &file_all);
    draws.push_back({piece, file});
    from = at + back.size();
  }
  return draws;
}

class WriteBudgetSim : public SimPlatform {
 public:
  int64_t budget = -1;
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    return sim_test::WriteWithinBudget(*this, budget, handle, buffer, n);
  }
  int64_t CopyHandles(int from, int to, size_t n) override {
    if (budget >= 0) return -1;
    return SimPlatform::CopyHandles(from, to, n);
  }
};

class PieceCopyTest : public ::testing::Test {
 protected:
  WriteBudgetSim sim;
  std::string a = sim.DriveDir('A');
  std::string data = Pattern(9500);
  uint8_t buffer[4000];

  PieceData Open() {
    SimPlatform::WriteFile(a + "/P", data);
    PieceData d = PieceData();
    d.piece = VodarnOpen("A:\\P", "rb");
    EXPECT_NE(d.piece, 0);
    return d;
  }
  CopyPlan Plan(BarCadence bar) {
    CopyPlan plan = CopyPlan();
    plan.block = sizeof buffer;
    plan.step = 1000;
    plan.bar = bar;
    plan.room = UINT64_MAX;
    plan.piece_all = data.size();
    plan.file_all = 100000;
    return plan;
  }
};

// After each read, a bar per step of what it gave; the read at the end draws
// once. The file's figure counts from where the piece goes.
TEST_F(PieceCopyTest, AfterReadDrawsEachStepOfEachBlockIntoTheFile) {
  PieceData d = Open();
  d.check_crc = true;
  Handle out = VodarnOpen("A:\\OUT", "wb");
  OutputFile file{out, nullptr};
  sim.TakeOutput();
  uint64_t written = 0;
  EXPECT_EQ(
      CopyPieceData(&d, Plan(BarCadence::kAfterRead), SinkToFile(&file), 100, buffer, &written),
      CopyEnd::kEnd);
  VodarnClose(out);
  VodarnClose(d.piece);
  EXPECT_EQ(written, 9500u);
  EXPECT_EQ(d.bytes, 9500u);
  EXPECT_EQ(d.crc, Crc32Update(0, data.data(), data.size()));
  std::vector<std::pair<uint64_t, uint64_t>> want;
  for (uint64_t p : {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 9500}) {
    want.push_back({p, p + 100});
  }
  EXPECT_EQ(Draws(sim.TakeOutput()), want);
  EXPECT_EQ(SimPlatform::ReadFile(a + "/OUT"), data);
}

// A short write stops the bar at the step it reached and the copy there.
TEST_F(PieceCopyTest, ShortWriteEndsTheBarAtItsStep) {
  PieceData d = Open();
  Handle out = VodarnOpen("A:\\OUT", "wb");
  OutputFile file{out, nullptr};
  sim.budget = 5000;
  sim.TakeOutput();
  uint64_t written = 0;
  for (bool move : {false, true}) {
    SCOPED_TRACE(move);
    CopyPlan plan = Plan(BarCadence::kAfterRead);
    plan.move = move;
    EXPECT_EQ(CopyPieceData(&d, plan, SinkToFile(&file), 0, buffer, &written),
              CopyEnd::kWriteFailed);
    const std::vector<std::pair<uint64_t, uint64_t>> want = {
        {0, 0}, {1000, 1000}, {2000, 2000}, {3000, 3000}, {4000, 4000}, {5000, 5000}};
    EXPECT_EQ(Draws(sim.TakeOutput()), want);
    EXPECT_EQ(written, 4000u);
    VodarnClose(d.piece);
    d = Open();
    VodarnClose(out);
    out = VodarnOpen("A:\\OUT", "wb");
    file.handle = out;
    sim.budget = 5000;
  }
  VodarnClose(out);
  VodarnClose(d.piece);
}

// Before each read a bar; a block past the room is neither counted, summed
// nor written.
TEST_F(PieceCopyTest, BeforeReadStopsAtTheRoom) {
  PieceData d = Open();
  d.sum_crc = true;
  Handle out = VodarnOpenScratch();
  ASSERT_NE(out, 0);
  CopyPlan plan = Plan(BarCadence::kBeforeRead);
  plan.room = 8000;
  sim.TakeOutput();
  uint64_t written = 0;
  EXPECT_EQ(CopyPieceData(&d, plan, SinkToFileAt(&out), 50, buffer, &written), CopyEnd::kTooLong);
  const std::vector<std::pair<uint64_t, uint64_t>> want = {{0, 50}, {4000, 4050}, {8000, 8050}};
  EXPECT_EQ(Draws(sim.TakeOutput()), want);
  EXPECT_EQ(written, 8000u);
  EXPECT_EQ(d.bytes, 8000u);
  EXPECT_EQ(d.crc, Crc32Update(0, data.data(), 8000));
  uint8_t back[8000];
  EXPECT_EQ(VodarnReadAt(back, 8000, 50, out), 8000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 8000), data.substr(0, 8000));
  VodarnClose(out);
  VodarnClose(d.piece);
}

// The set test's sink keeps nothing; no bar; the data is read whole.
TEST_F(PieceCopyTest, NothingSinkReadsTheWholePiece) {
  PieceData d = Open();
  d.check_crc = true;
  sim.TakeOutput();
  uint64_t written = 0;
  EXPECT_EQ(CopyPieceData(&d, Plan(BarCadence::kNone), SinkToNothing(), 0, buffer, &written),
            CopyEnd::kEnd);
  VodarnClose(d.piece);
  EXPECT_EQ(sim.TakeOutput(), "");
  EXPECT_EQ(d.bytes, 9500u);
  EXPECT_EQ(d.crc, Crc32Update(0, data.data(), data.size()));
}

// A spool that could not be had fails the first write, not an empty piece.
TEST_F(PieceCopyTest, NoSpoolFailsTheFirstWrite) {
  Handle none = 0;
  uint64_t written = 0;
  PieceData d = Open();
  EXPECT_EQ(CopyPieceData(&d, Plan(BarCadence::kNone), SinkToFileAt(&none), 0, buffer, &written),
            CopyEnd::kWriteFailed);
  VodarnClose(d.piece);
  data.clear();
  d = Open();
  EXPECT_EQ(CopyPieceData(&d, Plan(BarCadence::kNone), SinkToFileAt(&none), 0, buffer, &written),
            CopyEnd::kEnd);
  VodarnClose(d.piece);
}

}  // namespace
}  // namespace karv
