// Sets whose data pieces carry the place record (where each piece's data
// begins) combine, test, list and repair exactly as the same sets without
// it, as an older divide wrote them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_list.h"
#include "combine/piece_set_test_support.h"
#include "combine/repair.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "pieceset/piece_header.h"
#include "pieceset/place_record.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::PatternBytes;
using Files = std::map<std::string, std::string>;

// 10317 bytes in 4 KB pieces: DATA.001 to .003, and the recovery pieces.
constexpr size_t kSourceSize = 10 * 1024 + 77;

// Points into the string itself, so writes change the piece, and resizing the string makes the
// pointer invalid. No length goes along: the piece must hold at least its whole header.
uint8_t* BlockOf(std::string& piece) { return reinterpret_cast<uint8_t*>(&piece[0]); }

// Divide takes a set off B: into memory, Lay puts one there, with or without place records, and
// Combine or Run works on it and ends in Finish, which gathers what can be compared.
class PlaceRecordSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.AddDrive('B');
    sim_.SetFreeBytes('A', {1ULL << 36});
    sim_.SetFreeBytes('B', {1ULL << 36});
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
    source_ = PatternBytes(kSourceSize, 7);
    SimPlatform::WriteFile(sim_.DriveDir('A') + "/DATA.BIN", source_);
  }
  std::string B(const std::string& name) const { return sim_.DriveDir('B') + "/" + name; }
  std::string Out() const { return sim_.DriveDir('A') + "/OUT/DATA.BIN"; }

  // Leaves B: empty, so the next divide does not meet this one's pieces. ASSERT needs a function
  // returning void and this one returns the set, hence the EXPECT on the exit code.
  Files Divide(int recovery) {
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    r.extras.recovery = recovery;
    const Job job = r.On(sim_);
    EXPECT_EQ(DivideToExit(job), -1);
    sim_.TakeOutput();
    Files files;
    for (const auto& entry : fs::directory_iterator(sim_.DriveDir('B'))) {
      files[entry.path().filename().string()] = SimPlatform::ReadFile(entry.path().string());
      fs::remove(entry.path());
    }
    return files;
  }
  // Clears the whole folder first, as a run may have written pieces that are not in the new set.
  // The old output goes too, or the next combine would meet it and Finish could take it for new.
  void Lay(const Files& files) {
    fs::remove_all(sim_.DriveDir('B'));
    fs::create_directories(sim_.DriveDir('B'));
    for (const auto& f : files) SimPlatform::WriteFile(B(f.first), f.second);
    fs::remove(Out());
  }
  // What a run gave: its code, its lines, and the files it left.
  struct Seen {
    int code;
    std::string out;
    std::string output;
    Files pieces;
    bool operator==(const Seen& o) const {
      return code == o.code && out == o.out && output == o.output && pieces == o.pieces;
    }
  };
  // An engine that returns gives its own code; one that exits gives 100 plus the exit code, so 3
  // returned and 103 exited stay apart.
  Seen Run(const std::function<int(const Job&)>& fn) {
    JobRecords r;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    int result = -2;
    const int ended = RunToExit([&] { result = fn(job); });
    return Finish(ended == -1 ? result : 100 + ended);
  }
  // Starts from DATA.001 even when that piece is lost. The code is -1 when the combine completed.
  Seen Combine() {
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "A:\\OUT", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    const int code = CombineAsEntry(job);
    return Finish(code);
  }
  // Must run before the next Lay wipes B:. An empty output stands for no combined file; pieces
  // also holds those a run wrote back.
  Seen Finish(int code) {
    Seen seen{code, sim_.TakeOutput(), "", {}};
    if (fs::exists(Out())) seen.output = SimPlatform::ReadFile(Out());
    for (const auto& entry : fs::directory_iterator(sim_.DriveDir('B')))
      seen.pieces[entry.path().filename().string()] = SimPlatform::ReadFile(entry.path().string());
    return seen;
  }

  sim_test::BlockKeepingSim sim_;
  std::string source_;
};

TEST_F(PlaceRecordSetTest, DataPiecesCarryWhereTheirDataBegins) {
  for (const int recovery : {0, 2}) {
    SCOPED_TRACE(recovery);
    Files set = Divide(recovery);
    // Three data pieces and the recovery pieces: 3 files, then 5.
    ASSERT_EQ(set.size(), 3u + recovery);
    // The running sum of data lengths, file size less header, is the offset expected of the next
    // piece: 0, 4096, 8192, and 10317 at the end.
    uint64_t at = 0;
    for (const char* name : {"DATA.001", "DATA.002", "DATA.003"}) {
      SCOPED_TRACE(name);
      PlaceRecord place = {};
      ASSERT_TRUE(ReadPlaceRecord(BlockOf(set[name]), &place));
      EXPECT_EQ(place.data_offset, at);
      EXPECT_EQ(place.flags, 0u);
      at += set[name].size() - kPieceHeaderSize;
    }
    EXPECT_EQ(at, kSourceSize);
    // A recovery piece's data is no part of the file: it has none.
    for (int r = 1; r <= recovery; ++r) {
      PlaceRecord place = {};
      EXPECT_FALSE(ReadPlaceRecord(BlockOf(set["DATA.R0" + std::to_string(r)]), &place));
    }
  }
}

TEST_F(PlaceRecordSetTest, CombineTestListAndRepairAsWithoutIt) {
  // Both helpers take the set by value, so the original keeps its records and pieces for the next
  // step and for the comparison.
  const auto older = [](Files set) {
    for (auto& f : set) ClearPlaceRecord(BlockOf(f.second));
    return set;
  };
  const auto without = [](Files set, const char* name) {
    set.erase(name);
    return set;
  };
  struct Step {
    const char* what;
    std::function<Seen()> run;
  };
  const Step steps[] = {
      {"combine", [this] { return Combine(); }},
      {"test",
       [this] { return Run([](const Job& j) { return TestPieceSet(j, "B:\\DATA.001"); }); }},
      {"list",
       [this] { return Run([](const Job& j) { return ListPieceSet(j, "B:\\DATA.001"); }); }},
      {"repair",
       [this] { return Run([](const Job& j) { return RepairPieceSet(j, "B:\\DATA.001"); }); }},
  };
  const Files plain = Divide(0);
  const Files two = Divide(2);
  struct Row {
    const char* what;
    Files set;
  };
  const Row rows[] = {
      {"plain", plain},
      {"two recovery pieces", two},
      {"two recovery pieces, .002 lost", without(two, "DATA.002")},
      {"two recovery pieces, .001 lost", without(two, "DATA.001")},
  };
  for (const Row& row : rows) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(row.what) + ", " + step.what);
      // Laid anew before each run, since the run before may have changed the folder; the two runs
      // then differ only in the place records.
      Lay(row.set);
      Seen with = step.run();
      Lay(older(row.set));
      const Seen before = step.run();
      EXPECT_EQ(with.code, before.code);
      EXPECT_EQ(with.out, before.out);
      EXPECT_TRUE(with.output == before.output);
      // The test and the list make no combined file and leave this empty.
      if (!with.output.empty()) {
        EXPECT_TRUE(with.output == source_);
      }
      // A piece written back is the divide's, its place record too.
      for (const auto& p : with.pieces) {
        // A name not in the row's set was written by the run. It is compared with the full divide,
        // and two.at throws on a name the divide never made.
        if (row.set.count(p.first) == 0) {
          EXPECT_TRUE(p.second == two.at(p.first)) << p.first << " differs from the divide's";
        }
      }
      // Only the number is compared, as the bytes differ by the place records themselves.
      EXPECT_EQ(with.pieces.size(), before.pieces.size());
    }
  }
}

// The last piece copied over DATA.002: its number says nothing of its
// place, but its place record puts its data after 8192 bytes, not 4096. The
// combine stops at it, the test and the list mark it out of place and go on
// past it; with recovery pieces the combine rebuilds .002.
TEST_F(PlaceRecordSetTest, APieceCopiedOverAnothersNameIsOutOfPlace) {
  Files plain = Divide(0);
  Files two = Divide(2);
  plain["DATA.002"] = plain["DATA.003"];
  Lay(plain);
  const Seen combined = Combine();
  EXPECT_EQ(combined.code, 3) << combined.out;
  EXPECT_NE(combined.out.find("Combining source file is piece 999 of its set, not 2. "
                              "'B:\\DATA.002'\nFailure on combinig!\n"),
            std::string::npos)
      << combined.out;
  EXPECT_TRUE(combined.output.empty());

  const Seen tested = Run([](const Job& j) { return TestPieceSet(j, "B:\\DATA.001"); });
  EXPECT_EQ(tested.code, 3) << tested.out;
  EXPECT_NE(tested.out.find("B:\\DATA.002  piece 999  2125 bytes  out of place: named as piece 2\n"
                            "B:\\DATA.003  piece 999  2125 bytes  ok\n"),
            std::string::npos)
      << tested.out;

  const Seen listed = Run([](const Job& j) { return ListPieceSet(j, "B:\\DATA.001"); });
  // 4096 + 2125 + 2125 = 8346: the misplaced piece is counted with its own length. The list ends
  // in 0 where the test gave 3.
  EXPECT_EQ(listed.code, 0) << listed.out;
  EXPECT_NE(listed.out.find("B:\\DATA.002  piece 999  2125 bytes  out of place\n"
                            "B:\\DATA.003  piece 999  2125 bytes\n"
                            "3 pieces found, 8346 of the file's 10317 bytes.\n"),
            std::string::npos)
      << listed.out;

  // One misplaced piece counts as one loss against two recovery pieces.
  two["DATA.002"] = two["DATA.003"];
  Lay(two);
  const Seen rebuilt = Combine();
  EXPECT_EQ(rebuilt.code, -1) << rebuilt.out;  // returned: whole
  EXPECT_TRUE(rebuilt.output == source_);
}

}  // namespace
}  // namespace karv
