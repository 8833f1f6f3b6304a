// Sets divided with recovery pieces, combined to standard output with
// pieces lost or damaged: the file goes out byte for byte, in order. On a
// fixed drive the pieces before the first lost one go out as they are
// judged, and only the lost pieces wait in the work file; an intact set
// makes none. A set that cannot be rebuilt sends nothing past the last
// piece judged whole.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// The simulated platform with its work files watched: how many were made,
// how much of the file had gone out by then, the room asked for them; a
// full temporary folder where asked.
class WatchedScratch : public SimPlatform {
 public:
  int OpenScratch() override {
    ++opened;
    sent_before = DataOutput().size();
    if (full) return -1;
    scratch = SimPlatform::OpenScratch();
    return scratch;
  }
  int ReserveScratch(int handle, uint64_t offset, uint64_t n) override {
    reserved += n;
    return no_room ? -1 : SimPlatform::ReserveScratch(handle, offset, n);
  }
  int64_t WriteStandardOutput(const void* bytes, size_t n) override {
    if (opened > 0 && on_send) {
      on_send();
      on_send = nullptr;
    }
    return SimPlatform::WriteStandardOutput(bytes, n);
  }
  int64_t WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) override {
    if (fail_scratch_writes && handle == scratch) return -1;
    return SimPlatform::WriteAt(handle, buffer, n, offset);
  }
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    if (fail_scratch_writes && handle == scratch) return -1;
    return SimPlatform::WriteHandle(handle, buffer, n);
  }
  std::function<void()> on_send;  // once, at the first send after a work file is made
  int opened = 0;
  size_t sent_before = 0;
  uint64_t reserved = 0;
  bool full = false;
  bool no_room = false;
  bool fail_scratch_writes = false;  // every write into the last work file made
  int scratch = 0;
};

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

  // karv FIRST - OPTIONS: the exit code, or -1 when it returned 0.
  int CombineToStream(const char* first, const char* options = "-CB") {
    JobRecords r;
    const char* argv[] = {"karv", first, "-", options};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.to_standard_output = true;
    sim.TakeOutput();
    sim.TakeDataOutput();
    sim.opened = 0;
    sim.reserved = 0;
    const Job job = r.On(sim);
    return CombineAsEntry(job);
  }

  // The set's pieces by name, to put back between cases.
  std::map<std::string, std::string> Pieces() const {
    std::map<std::string, std::string> pieces;
    for (const auto& e : fs::directory_iterator(sim.DriveDir('B'))) {
      pieces[e.path().string()] = SimPlatform::ReadFile(e.path().string());
    }
    return pieces;
  }
  void PutBack(const std::map<std::string, std::string>& pieces) {
    for (const auto& piece : pieces) SimPlatform::WriteFile(piece.first, piece.second);
  }

  void Damage(const char* name) {
    std::string bytes = SimPlatform::ReadFile(B(name));
    bytes[kPieceHeaderSize + 100] ^= 0x40;
    SimPlatform::WriteFile(B(name), bytes);
  }

  WatchedScratch sim;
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

std::string PieceLine(int n) {
  return "Cmb_source file=B:\\DATA.00" + std::to_string(n) + "  ->  Target file   =-\r";
}

const char kComplete[] = "File[-] is complited on combining.\t\t\t\t\t\n";

// Three data pieces of 4096, 4096 and 2125 bytes: the shard is 4096.
constexpr size_t kShard = 4096;

TEST_F(StreamRebuildTest, AnIntactSetGoesOutWithoutAWorkFile) {
  // Any work file would fail: the combine proves it makes none.
  sim.full = true;
  for (const char* options : {"-CB", "-CBN", "-CBG", "-C"}) {
    SCOPED_TRACE(options);
    const auto before = Snapshot(sim.Root());
    EXPECT_EQ(CombineToStream("B:\\DATA.001", options), -1) << sim.Output();
    EXPECT_EQ(sim.DataOutput(), source);
    EXPECT_EQ(sim.opened, 0);
    if (std::string(options) == "-CB") {
      EXPECT_EQ(sim.Output(), PieceLine(1) + PieceLine(2) + PieceLine(3) + kComplete);
    }
    EXPECT_EQ(Snapshot(sim.Root()), before);
    EXPECT_EQ(sim.LiveBlocks(), 0);
  }
}

// Each row loses pieces of the set: the pieces before the first lost one go
// out before the work file is made, and the work file's room is the lost
// data pieces' alone.
TEST_F(StreamRebuildTest, OnlyTheLostPiecesWaitInTheWorkFile) {
  struct Row {
    const char* what;
    std::vector<const char*> removed;
    std::vector<const char*> damaged;
    size_t first_lost;  // 1 to 3
    int lost_data;
  };
  const Row rows[] = {
      {"the first", {"DATA.001"}, {}, 1, 1},
      {"the middle", {"DATA.002"}, {}, 2, 1},
      {"the last", {"DATA.003"}, {}, 3, 1},
      {"the first and the last", {"DATA.001", "DATA.003"}, {}, 1, 2},
      {"the middle and a recovery piece", {"DATA.002", "DATA.R01"}, {}, 2, 1},
      {"the middle damaged", {}, {"DATA.002"}, 2, 1},
      {"the first, and the last damaged", {"DATA.001"}, {"DATA.003"}, 1, 2},
      {"the middle, and the first recovery piece damaged", {"DATA.002"}, {"DATA.R01"}, 2, 1},
  };
  const auto pristine = Pieces();
  for (const Row& row : rows) {
    for (const char* options : {"-CB", "-C"}) {
      SCOPED_TRACE(std::string(row.what) + " " + options);
      PutBack(pristine);
      for (const char* name : row.removed) fs::remove(B(name));
      for (const char* name : row.damaged) Damage(name);
      const auto before = Snapshot(sim.Root());
      EXPECT_EQ(CombineToStream("B:\\DATA.001", options), -1) << sim.Output();
      EXPECT_EQ(sim.DataOutput(), source);
      EXPECT_EQ(sim.opened, 1);
      EXPECT_EQ(sim.sent_before, kShard * (row.first_lost - 1));
      EXPECT_EQ(sim.reserved, kShard * static_cast<uint64_t>(row.lost_data));
      EXPECT_NE(sim.Output().find(kComplete), std::string::npos) << sim.Output();
      EXPECT_EQ(Snapshot(sim.Root()), before);
      EXPECT_EQ(sim.LiveBlocks(), 0);
    }
  }
}

TEST_F(StreamRebuildTest, APieceLostInTheMiddleHasTheRebuildsLines) {
  fs::remove(B("DATA.002"));
  EXPECT_EQ(CombineToStream("B:\\DATA.001"), -1) << sim.Output();
  EXPECT_EQ(sim.DataOutput(), source);
  EXPECT_EQ(sim.Output(), PieceLine(1) +
                              "There is no combining source file. 'B:\\DATA.002'\t\t\t\n"
                              "Rebuilding 1 lost piece from the recovery pieces.\t\t\t\n"
                              "Piece rebuilt from the recovery pieces. 'B:\\DATA.002'\t\t\t\n" +
                              PieceLine(3) + kComplete);
}

TEST_F(StreamRebuildTest, AFullTemporaryFolderEndsAfterThePiecesBefore) {
  fs::remove(B("DATA.002"));
  for (const bool cannot_open : {true, false}) {
    SCOPED_TRACE(cannot_open ? "no work file" : "no room for it");
    sim.full = cannot_open;
    sim.no_room = !cannot_open;
    const auto before = Snapshot(sim.Root());
    EXPECT_EQ(CombineToStream("B:\\DATA.001"), 1);
    EXPECT_EQ(sim.DataOutput(), source.substr(0, kShard));
    const std::string line = "Cannot create a work file in the temporary folder.\n";
    const std::string out = sim.Output();
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line);
    EXPECT_EQ(Snapshot(sim.Root()), before);
    EXPECT_EQ(sim.LiveBlocks(), 0);
  }
}

TEST_F(StreamRebuildTest, TooManyLostAfterTheFirstPieceSendsOnlyTheFirst) {
  struct Row {
    const char* what;
    const char* damaged;  // or null: removed
    int code;
    const char* ending;
  };
  const Row rows[] = {
      {"all missing", nullptr, 1, "Abort combining.    \n"},
      {"one damaged", "DATA.003", 3, "Failure on combinig!\n"},
  };
  const auto pristine = Pieces();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PutBack(pristine);
    fs::remove(B("DATA.002"));
    fs::remove(B("DATA.R01"));
    if (row.damaged != nullptr) {
      Damage(row.damaged);
    } else {
      fs::remove(B("DATA.003"));
    }
    EXPECT_EQ(CombineToStream("B:\\DATA.001"), row.code);
    EXPECT_EQ(sim.DataOutput(), source.substr(0, kShard));
    EXPECT_EQ(sim.opened, 0);
    const std::string tail = std::string(
                                 "Too many pieces lost: 3 of the set's pieces are lost or damaged, "
                                 "and it has 2 recovery pieces.\n") +
                             row.ending;
    const std::string out = sim.Output();
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  }
}

// A piece judged whole before the rebuild and damaged when its turn comes
// (changed in between) sends none of its bytes: its line, exit 3.
TEST_F(StreamRebuildTest, APieceChangedAfterTheRebuildSendsNoneOfItsBytes) {
  fs::remove(B("DATA.002"));
  sim.on_send = [this] { Damage("DATA.003"); };
  EXPECT_EQ(CombineToStream("B:\\DATA.001"), 3);
  EXPECT_EQ(sim.DataOutput(), source.substr(0, 2 * kShard));
  const std::string tail = PieceLine(3) +
                           "\nCombining source file's data is damaged (CRC-32 differs). "
                           "'B:\\DATA.003'\nFailure on combinig!\n";
  const std::string out = sim.Output();
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// From a removable drive the whole file is rebuilt into a work file before
// any of it goes out: a write into it that fails names the temporary
// folder's work file, not the combined file '-'.
TEST_F(StreamRebuildTest, AFailedWriteIntoTheWholeFilesWorkFileNamesTheTemporaryFolder) {
  const auto pieces = Pieces();
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "a piece lost" : "intact");
    WatchedScratch removable;
    removable.AddDrive('B', /*removable=*/true);
    for (const auto& piece : pieces) {
      const std::string name = fs::path(piece.first).filename().string();
      if (lost && name == "DATA.002") continue;
      SimPlatform::WriteFile(removable.DriveDir('B') + "/" + name, piece.second);
    }
    removable.fail_scratch_writes = true;
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "-", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.to_standard_output = true;
    const Job job = r.On(removable);
    // A piece missing from a removable drive is asked for: Space skips it.
    if (lost) removable.AddKeys(" ");
    EXPECT_EQ(CombineAsEntry(job), 1);
    EXPECT_EQ(removable.opened, 1);
    EXPECT_EQ(removable.DataOutput(), "");
    const std::string out = removable.Output();
    const std::string line =
        "Failure on the rebuild's work file in the temporary folder (full?).\n";
    ASSERT_GE(out.size(), line.size()) << out;
    EXPECT_EQ(out.substr(out.size() - line.size()), line) << out;
    EXPECT_EQ(out.find("Failure on writing combined file."), std::string::npos) << out;
    EXPECT_EQ(removable.LiveBlocks(), 0);
  }
}

// Each file call of a stream with a lost piece fails in turn: the run ends
// with the whole file, or with a failure line after a start of the file;
// never wrong bytes, never unannounced.
TEST_F(StreamRebuildTest, EveryFailedCallEndsWithTheFileOrAFailureLine) {
  fs::remove(B("DATA.003"));
  const auto pieces = Pieces();
  auto run = [&](int fail_at, int* calls, std::string* out, std::string* data) {
    WatchedScratch fresh;
    fresh.AddDrive('B');
    for (const auto& piece : pieces) {
      SimPlatform::WriteFile(fresh.DriveDir('B') + "/" + fs::path(piece.first).filename().string(),
                             piece.second);
    }
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "-", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.to_standard_output = true;
    fresh.TakeOutput();
    fresh.FailCall(fail_at);
    const Job job = r.On(fresh);
    const int code = CombineAsEntry(job);
    *calls = fresh.FileCalls();
    *out = fresh.TakeOutput();
    *data = fresh.TakeDataOutput();
    EXPECT_EQ(fresh.LiveBlocks(), 0);
    return code;
  };
  int calls = 0;
  std::string out, data;
  ASSERT_EQ(run(0, &calls, &out, &data), -1) << out;
  ASSERT_EQ(data, source);
  const int clean_calls = calls;
  ASSERT_GT(clean_calls, 10);
  for (int k = 1; k <= clean_calls; ++k) {
    SCOPED_TRACE(k);
    const int code = run(k, &calls, &out, &data);
    if (code == -1) {
      EXPECT_EQ(data, source);
      continue;
    }
    EXPECT_EQ(data, source.substr(0, data.size()));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n') << out;
    const size_t line = out.rfind('\n', out.size() - 2);
    const std::string last = out.substr(line == std::string::npos ? 0 : line + 1);
    EXPECT_EQ(last.find("Cmb_source"), std::string::npos) << out;
    EXPECT_EQ(last.find("Piece rebuilt"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace karv
