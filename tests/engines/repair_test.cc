// Sets divided with recovery pieces, damaged, then repaired in place: the
// pieces written back are byte for byte the divide's and the set tests
// intact; a set that lost too many, or one whose write-back fails, keeps
// what the rule says.

#include "combine/repair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_test_support.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::PatternBytes;
using testing_sets::Snapshot;

// A simulated platform whose writes into the temporary file created
// `fail_create`-th (from 1) fail; 0: none fails.
class WriteFailSim : public SimPlatform {
 public:
  // Only creations that succeed are counted, and the count starts at 1, so a `fail_create` of 0
  // matches none. The matching file is still created and its handle returned. The failure comes
  // later, at the first write, when a temporary file already exists and has to be cleaned up.
  int CreateExclusive(const char* path, int* handle) override {
    const int r = SimPlatform::CreateExclusive(path, handle);
    if (r == 0 && ++creates == fail_create) failing = *handle;
    return r;
  }
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    if (failing != 0 && handle == failing) return -1;
    return SimPlatform::WriteHandle(handle, buffer, n);
  }
  // The count in `creates` runs from the construction of the platform, not from the moment
  // `fail_create` is set. `failing` holds the handle whose writes are refused, with 0 for none,
  // and stays set until a test clears it.
  int fail_create = 0;
  int creates = 0;
  int failing = 0;
};

const char* const kPieces[] = {"DATA.001", "DATA.002", "DATA.003", "DATA.R01", "DATA.R02"};

// 10317 bytes in 4 KB pieces with two recovery pieces: DATA.001 and .002 of
// 4096, .003 of 2125, DATA.R01 and R02 of a 60-byte table and 4096 parity
// bytes each.
class RepairTest : public testing_sets::SetFolderTest<WriteFailSim> {
 protected:
  void SetUp() override { Divide(2); }
  // Can be called again within a test: the pieces of an earlier divide are removed first, so a set
  // with fewer recovery pieces is not mixed with old ones. The bytes of the new pieces become
  // `pristine`, the reference for every later comparison.
  void Divide(int recovery) {
    for (const char* name : kPieces) fs::remove(B(name));
    sim.AddDrive('B');
    sim.SetFreeBytes('A', {1ULL << 36});
    sim.SetFreeBytes('B', {1ULL << 36});
    SimPlatform::WriteFile(sim.DriveDir('A') + "/DATA.BIN", PatternBytes(10 * 1024 + 77, 5));
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    r.extras.recovery = recovery;
    const Job job = r.On(sim);
    ASSERT_EQ(DivideToExit(job), -1);
    pristine.clear();
    for (const char* name : kPieces) {
      if (fs::exists(B(name))) pristine[name] = SimPlatform::ReadFile(B(name));
    }
    // Three data pieces come from 10317 bytes at 4096 a piece (4096 + 4096 + 2125), so `Divide(2)`
    // must leave 5 files and `Divide(0)` must leave 3.
    ASSERT_EQ(pristine.size(), recovery == 0 ? 3u : 3u + recovery);
  }
  std::string B(const std::string& name) const { return sim.DriveDir('B') + "/" + name; }
  void Lose(const char* name) { ASSERT_TRUE(fs::remove(B(name))) << name; }
  // Changes one bit and keeps the file's length, so the piece is damaged but not missing. `at`
  // counts from the start of the file, header included. Flipping the same byte twice would restore
  // it.
  void Flip(const char* name, size_t at) {
    std::string bytes = SimPlatform::ReadFile(B(name));
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    SimPlatform::WriteFile(B(name), bytes);
  }
  int Repair(const char* first = "B:\\DATA.001") {
    return Run([first](const Job& job) { return RepairPieceSet(job, first); });
  }
  int Test() {
    return Run([](const Job& job) { return TestPieceSet(job, "B:\\DATA.001"); });
  }
  // Every piece the divide wrote is there with its bytes, and nothing else.
  void ExpectPristine() {
    // The bytes are compared inside EXPECT_TRUE so that a failure prints the piece's name and not
    // kilobytes of binary data.
    for (const auto& f : pristine) {
      ASSERT_TRUE(fs::exists(B(f.first))) << f.first;
      EXPECT_TRUE(SimPlatform::ReadFile(B(f.first)) == f.second) << f.first << " differs";
    }
    // The count catches what the loop cannot see, such as a temporary file left on the drive.
    EXPECT_EQ(std::distance(fs::directory_iterator(sim.DriveDir('B')), fs::directory_iterator()),
              static_cast<long>(pristine.size()));
  }

  std::map<std::string, std::string> pristine;
};

TEST_F(RepairTest, LostOrDamagedPiecesAreWrittenBackAsTheDivideWroteThem) {
  struct Row {
    const char* what;
    std::function<void()> change;
    // The piece named to the repair. In each row it is one that is neither lost nor damaged.
    const char* first;
    // The order matters, because the expected output is built from it line by line: data pieces
    // come before recovery pieces.
    std::vector<std::string> repaired;  // in the order written
  };
  const Row rows[] = {
      {"a middle piece lost", [this] { Lose("DATA.002"); }, "B:\\DATA.001", {"DATA.002"}},
      {"the first piece lost, repaired from R01",
       [this] { Lose("DATA.001"); },
       "B:\\DATA.R01",
       {"DATA.001"}},
      {"the last piece's data damaged",
       [this] { Flip("DATA.003", kPieceHeaderSize + 7); },
       "B:\\DATA.001",
       {"DATA.003"}},
      {"a header's time of dividing damaged",
       [this] { Flip("DATA.002", kHeaderDivideTimeOffset); },
       "B:\\DATA.001",
       {"DATA.002"}},
      {"a recovery piece lost", [this] { Lose("DATA.R02"); }, "B:\\DATA.001", {"DATA.R02"}},
      {"a recovery piece's parity damaged",
       [this] { Flip("DATA.R01", 2000); },
       "B:\\DATA.001",
       {"DATA.R01"}},
      {"two data pieces lost",
       [this] {
         Lose("DATA.001");
         Lose("DATA.003");
       },
       "B:\\DATA.002",
       {"DATA.001", "DATA.003"}},
      {"a data piece and a recovery piece",
       [this] {
         // Byte 4000 of the data lies past the end of the shorter DATA.003, which has only 2125
         // bytes, so this row also covers a position where not every data piece has a byte.
         Flip("DATA.002", kPieceHeaderSize + 4000);
         Lose("DATA.R01");
       },
       "B:\\DATA.001",
       {"DATA.002", "DATA.R01"}},
      {"both recovery pieces lost: the table is made from the data",
       [this] {
         Lose("DATA.R01");
         Lose("DATA.R02");
       },
       "B:\\DATA.001",
       {"DATA.R01", "DATA.R02"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Puts back all five pieces, so a row does not depend on how the one before it ended.
    for (const auto& f : pristine) SimPlatform::WriteFile(B(f.first), f.second);
    row.change();
    EXPECT_EQ(Repair(row.first), 0);
    const std::string out = sim.TakeOutput();
    EXPECT_NE(out.find("Set repairable: "), std::string::npos) << out;
    // The test's margin before the repair: two recovery pieces less those lost.
    EXPECT_NE(
        out.find(row.repaired.size() == 1 ? "recovery pieces.\nIt survives the loss of any 1 "
                                            "more piece.\n"
                                          : "recovery pieces.\nIt survives no further loss.\n"),
        std::string::npos)
        << out;
    std::string lines;
    for (const std::string& name : row.repaired) lines += "Repaired 'B:\\" + name + "'.\n";
    // Only one or two repaired pieces are provided for here and in the margin check above; a row
    // with another number would need its own wording.
    lines += row.repaired.size() == 1 ? "Set repaired: 1 of its pieces is written again.\n"
                                      : "Set repaired: 2 of its pieces are written again.\n";
    // Whole again: it survives as many losses as it has recovery pieces.
    lines += "It survives the loss of any 2 more pieces.\n";
    EXPECT_NE(out.find(lines), std::string::npos) << out;
    // The summary must also be the last thing printed, with nothing after it.
    EXPECT_EQ(out.substr(out.size() - lines.size()), lines) << out;
    ExpectPristine();
    // The message is evaluated only if the check fails, so `TakeOutput` is not called here on
    // success.
    EXPECT_EQ(Test(), 0) << sim.TakeOutput();
  }
}

TEST_F(RepairTest, AnIntactSetIsTestedAndLeftAsItIs) {
  const auto before = Snapshot(sim.DriveDir('B'));
  EXPECT_EQ(Repair(), 0);
  const std::string out = sim.TakeOutput();
  EXPECT_NE(out.find("Set intact: "), std::string::npos) << out;
  EXPECT_NE(out.find("recovery pieces.\nIt survives the loss of any 2 more pieces.\n"),
            std::string::npos)
      << out;
  // The search is case-sensitive: it looks for the "Repaired" that starts the line of each piece
  // written back.
  EXPECT_EQ(out.find("Repaired"), std::string::npos) << out;
  EXPECT_EQ(Snapshot(sim.DriveDir('B')), before);
}

// Two recovery pieces make up for two pieces at most, and a damaged piece counts like a lost one,
// so both rows exceed the limit with three. The exit code is 1 when pieces are only missing and 3
// when one is damaged as well.
TEST_F(RepairTest, TooManyLostWritesNothingAndEndsAsTheTest) {
  struct Row {
    const char* what;
    std::function<void()> change;
    int code;
  };
  const Row rows[] = {
      {"three lost",
       [this] {
         Lose("DATA.001");
         Lose("DATA.002");
         Lose("DATA.R01");
       },
       1},
      {"two lost and one damaged",
       [this] {
         Lose("DATA.002");
         Lose("DATA.R02");
         Flip("DATA.003", kPieceHeaderSize + 1);
       },
       3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& f : pristine) SimPlatform::WriteFile(B(f.first), f.second);
    row.change();
    const int tested = Test();
    // Drops the test's output, so that the checks below see only what the repair prints.
    sim.TakeOutput();
    EXPECT_EQ(tested, row.code);
    const auto before = Snapshot(sim.DriveDir('B'));
    EXPECT_EQ(Repair(), row.code);
    const std::string out = sim.TakeOutput();
    EXPECT_NE(out.find("Set not intact: "), std::string::npos) << out;
    EXPECT_EQ(out.find("Repaired"), std::string::npos) << out;
    EXPECT_EQ(Snapshot(sim.DriveDir('B')), before);
  }
}

TEST_F(RepairTest, AFailedWriteKeepsThePiecesRepairedBeforeAndTouchesNoOther) {
  Lose("DATA.001");
  Flip("DATA.R02", 3000);
  const std::string damaged = SimPlatform::ReadFile(B("DATA.R02"));
  // Relies on `creates` still being 0 here, since nothing sets it back after the divide in SetUp.
  sim.fail_create = 2;  // the second piece written back
  EXPECT_EQ(Repair("B:\\DATA.002"), 1);
  const std::string out = sim.TakeOutput();
  EXPECT_NE(out.find("Repaired 'B:\\DATA.001'.\n"
                     "Failure on writing repaired piece. 'B:\\DATA.R02'\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Set repaired"), std::string::npos) << out;
  EXPECT_TRUE(SimPlatform::ReadFile(B("DATA.001")) == pristine["DATA.001"]);
  // The old file keeps its flipped byte: a failed write must not replace or shorten the piece it
  // was meant for.
  EXPECT_TRUE(SimPlatform::ReadFile(B("DATA.R02")) == damaged);
  // No temporary file is left beside the pieces.
  EXPECT_EQ(std::distance(fs::directory_iterator(sim.DriveDir('B')), fs::directory_iterator()), 5);
  // Both are cleared, because a remembered handle number would go on failing if a later file were
  // given the same one. The second repair then has only DATA.R02 left to write.
  sim.fail_create = 0;
  sim.failing = 0;
  EXPECT_EQ(Repair(), 0);
  ExpectPristine();
}

TEST_F(RepairTest, ASetWithoutRecoveryPiecesIsRepairedOnlyWhenIntact) {
  // Replaces the set from SetUp with one of three data pieces and no recovery pieces.
  Divide(0);
  EXPECT_EQ(Repair(), 0);
  EXPECT_NE(sim.TakeOutput().find("Set intact: "), std::string::npos);
  Lose("DATA.002");
  const auto before = Snapshot(sim.DriveDir('B'));
  EXPECT_EQ(Repair(), 1);
  const std::string out = sim.TakeOutput();
  EXPECT_NE(out.find("Set not intact: "), std::string::npos) << out;
  const std::string last =
      "Set not intact: 1 missing.\n"
      "The set has no recovery pieces: it cannot be repaired.\n";
  // Without this stop, the subtraction below would wrap around on output shorter than `last`.
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
  EXPECT_EQ(Snapshot(sim.DriveDir('B')), before);
}

}  // namespace
}  // namespace karv
