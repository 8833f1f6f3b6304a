// Sets divided with recovery pieces, combined to standard output with
// pieces lost or damaged: the file is rebuilt whole before any of it goes
// out, and goes out byte for byte; a set that cannot be rebuilt sends
// nothing.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_test_support.h"
#include "divide/divide_test_support.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::PatternBytes;
using testing_sets::Snapshot;

class StreamRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.AddDrive('B');
    source = PatternBytes(10 * 1024 + 77, 5);
    SimPlatform::WriteFile(sim.DriveDir('A') + "/DATA.BIN", source);
    // karv A:\DATA.BIN B:\ -B, 4 KB pieces, two recovery pieces.
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    r.extras.recovery = 2;
    const Job job = r.On(sim);
    ASSERT_EQ(DivideToExit(job), -1) << sim.Output();
    sim.TakeOutput();
  }

  std::string B(const char* name) const { return sim.DriveDir('B') + "/" + name; }

  // karv FIRST - -CB: the exit code, or -1 when it returned 0.
  int CombineToStream(const char* first) {
    JobRecords r;
    const char* argv[] = {"karv", first, "-", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.to_standard_output = true;
    sim.TakeOutput();
    sim.TakeDataOutput();
    const Job job = r.On(sim);
    return CombineAsEntry(job);
  }

  void Damage(const char* name) {
    std::string bytes = SimPlatform::ReadFile(B(name));
    bytes[kPieceHeaderSize + 100] ^= 0x40;
    SimPlatform::WriteFile(B(name), bytes);
  }

  SimPlatform sim;
  std::string source;
};

TEST_F(StreamRebuildTest, LostOrDamagedPiecesAreRebuiltToStandardOutput) {
  const auto pristine = Snapshot(sim.Root());
  EXPECT_EQ(CombineToStream("B:\\DATA.001"), -1) << sim.Output();
  EXPECT_EQ(sim.DataOutput(), source);

  fs::remove(B("DATA.002"));
  EXPECT_EQ(CombineToStream("B:\\DATA.001"), -1) << sim.Output();
  EXPECT_EQ(sim.DataOutput(), source);
  EXPECT_NE(sim.Output().find("Piece rebuilt from the recovery pieces. 'B:\\DATA.002'"),
            std::string::npos)
      << sim.Output();
  EXPECT_NE(sim.Output().find("File[-] is complited on combining."), std::string::npos);

  Damage("DATA.003");
  EXPECT_EQ(CombineToStream("B:\\DATA.001"), -1) << sim.Output();
  EXPECT_EQ(sim.DataOutput(), source);

  // Nothing besides the set's pieces on either drive: the spool had no name.
  auto now = Snapshot(sim.Root());
  EXPECT_EQ(now.size() + 1, pristine.size());
  for (const auto& entry : now) EXPECT_EQ(pristine.count(entry.first), 1u) << entry.first;
}

TEST_F(StreamRebuildTest, MoreLostThanRecoveryPiecesSendsNothing) {
  for (const char* name : {"DATA.001", "DATA.002", "DATA.R01"}) fs::remove(B(name));
  EXPECT_EQ(CombineToStream("B:\\DATA.R02"), 1);
  EXPECT_EQ(sim.DataOutput(), "");
  EXPECT_NE(sim.Output().find("Too many pieces lost: 3 of the set's pieces are lost or damaged, "
                              "and it has 2 recovery pieces.\n"),
            std::string::npos)
      << sim.Output();
}

TEST_F(StreamRebuildTest, AClosedPipeEndsTheRebuiltFileWithOneLine) {
  fs::remove(B("DATA.002"));
  sim.CloseStandardOutputAfter(5000);
  EXPECT_EQ(CombineToStream("B:\\DATA.001"), 1);
  EXPECT_EQ(sim.DataOutput(), source.substr(0, 5000));
  const std::string out = sim.Output();
  const std::string line = "Standard output was closed before the file was whole.\n";
  ASSERT_GE(out.size(), line.size());
  EXPECT_EQ(out.substr(out.size() - line.size()), line);
}

}  // namespace
}  // namespace karv
