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
#include "services/vodarn_test_support.h"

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
  Vodarn files{sim};
  std::string a = sim.DriveDir('A');
  std::string data = Pattern(9500);
  uint8_t buffer[4000];

  PieceData Open() {
    SimPlatform::WriteFile(a + "/P", data);
    PieceData d = PieceData();
    d.files = &files;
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
  OutputFile file{out, nullptr, &files};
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
  OutputFile file{out, nullptr, &files};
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
  OutputFile at_out{out, nullptr, &files};
  CopyPlan plan = Plan(BarCadence::kBeforeRead);
  plan.room = 8000;
  sim.TakeOutput();
  uint64_t written = 0;
  EXPECT_EQ(CopyPieceData(&d, plan, SinkToFileAt(&at_out), 50, buffer, &written),
            CopyEnd::kTooLong);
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
  OutputFile none{0, nullptr, &files};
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

// With to_measure the reads never ask past the measure or the bytes left,
// and the piece ends when its measure is used up, without a read past it.
// Each case: block, bar, measure, piece_all, left; the end, the bytes
// copied, and the bar's (piece, file) figures.
struct MeasureCase {
  const char* name;
  uint32_t block;
  BarCadence bar;
  BarMeasure measure;
  uint64_t piece_all;
  uint64_t left;
  CopyEnd end;
  uint64_t copied;
  std::vector<std::pair<uint64_t, uint64_t>> draws;
};

TEST_F(PieceCopyTest, ToMeasureEndsAtTheMeasureOrTheBytesLeft) {
  const std::vector<MeasureCase> cases = {
      // Sized in bytes: the piece's bytes, then the piece ends unread on.
      {"bytes",
       4000,
       BarCadence::kBeforeRead,
       BarMeasure::kBytes,
       5000,
       9500,
       CopyEnd::kMeasured,
       5000,
       {{0, 0}, {4000, 4000}}},
      // The bytes left end it first: one more bar, no read of 0 asked.
      {"left",
       4000,
       BarCadence::kBeforeRead,
       BarMeasure::kBytes,
       9000,
       6000,
       CopyEnd::kEnd,
       6000,
       {{0, 0}, {4000, 4000}, {6000, 6000}}},
      // Whole kilobytes: the last 284 bytes count for none, the measure
      // keeps its kilobyte and the end is found without a read.
      {"whole kb",
       3072,
       BarCadence::kBeforeRead,
       BarMeasure::kWholeKb,
       10240,
       9500,
       CopyEnd::kEnd,
       9500,
       {{0, 0}, {3072, 3072}, {6144, 6144}, {9216, 9216}, {9216, 9500}}},
      // A kilobyte a read, each read a kilobyte.
      {"kb per read",
       1024,
       BarCadence::kBeforeRead,
       BarMeasure::kKbPerRead,
       3072,
       9500,
       CopyEnd::kMeasured,
       3072,
       {{0, 0}, {1024, 1024}, {2048, 2048}}},
      // After each read by steps, the measure as the bar's piece figure.
      {"after read",
       4000,
       BarCadence::kAfterRead,
       BarMeasure::kBytes,
       6000,
       9500,
       CopyEnd::kMeasured,
       6000,
       {{0, 0}, {1000, 1000}, {2000, 2000}, {3000, 3000}, {4000, 4000}, {5000, 5000}}},
      // Nothing to measure: no bar, no read.
      {"empty",
       4000,
       BarCadence::kBeforeRead,
       BarMeasure::kBytes,
       0,
       9500,
       CopyEnd::kMeasured,
       0,
       {}},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.name);
    PieceData d = Open();
    Handle out = VodarnOpen("A:\\OUT", "wb");
    OutputFile file{out, nullptr, &files};
    CopyPlan plan = Plan(c.bar);
    plan.block = c.block;
    plan.measure = c.measure;
    plan.piece_all = c.piece_all;
    plan.to_measure = true;
    plan.left = c.left;
    sim.TakeOutput();
    uint64_t written = 0;
    EXPECT_EQ(CopyPieceData(&d, plan, SinkToFile(&file), 0, buffer, &written), c.end);
    EXPECT_EQ(written, c.copied);
    EXPECT_EQ(d.bytes, c.copied);
    EXPECT_EQ(Draws(sim.TakeOutput()), c.draws);
    // Nothing was read past what was copied.
    std::vector<uint8_t> rest(data.size());
    const uint32_t n = VodarnRead(rest.data(), 1, static_cast<uint32_t>(rest.size()), d.piece);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest.data()), n), data.substr(c.copied));
    VodarnClose(out);
    VodarnClose(d.piece);
    EXPECT_EQ(SimPlatform::ReadFile(a + "/OUT"), data.substr(0, c.copied));
  }
}

// A sink that breaks stops the copy before the block's bar.
struct BreakingSink {
  int writes_left;
  bool broken;
};

uint32_t WriteOrBreak(void* self, const void*, uint32_t n, uint64_t) {
  BreakingSink* s = static_cast<BreakingSink*>(self);
  if (s->writes_left-- == 0) s->broken = true;
  return n;
}

TEST_F(PieceCopyTest, BrokenSinkStopsBeforeTheBlocksBar) {
  PieceData d = Open();
  BreakingSink s{1, false};
  const OutputSink sink{&s, WriteOrBreak, nullptr, &s.broken};
  sim.TakeOutput();
  uint64_t written = 0;
  EXPECT_EQ(CopyPieceData(&d, Plan(BarCadence::kAfterRead), sink, 0, buffer, &written),
            CopyEnd::kSinkBroken);
  const std::vector<std::pair<uint64_t, uint64_t>> want = {
      {0, 0}, {1000, 1000}, {2000, 2000}, {3000, 3000}};
  EXPECT_EQ(Draws(sim.TakeOutput()), want);
  EXPECT_EQ(written, 4000u);
  VodarnClose(d.piece);
}

}  // namespace
}  // namespace karv
