// Combine, the set test and the list over sets whose pieces disagree on
// the set's header: pieces of an older divide of the same file mixed in,
// piece 1 damaged, cut short or lost. Whichever piece they start from, they
// take the same header for the set and come to the same verdict.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_list.h"
#include "combine/piece_set_test_support.h"
#include "combine/repair.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

using testing_sets::PatternBytes;
using Files = std::map<std::string, std::string>;

// 10317 bytes in 4 KB pieces: DATA.001 to .003 and the recovery pieces.
constexpr size_t kSourceSize = 10 * 1024 + 77;

class SetVerdictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.AddDrive('B');
    sim_.SetFreeBytes('A', {1ULL << 36});
    sim_.SetFreeBytes('B', {1ULL << 36});
    std::filesystem::create_directories(sim_.DriveDir('A') + "/OUT");
    source_ = PatternBytes(kSourceSize, 5);
    SimPlatform::WriteFile(sim_.DriveDir('A') + "/DATA.BIN", source_);
  }
  std::string B(const std::string& name) const { return sim_.DriveDir('B') + "/" + name; }
  std::string Out() const { return sim_.DriveDir('A') + "/OUT/DATA.BIN"; }

  // The set divide makes of DATA.BIN at time now with n recovery pieces
  // (per group) in pieces of kb kilobytes, taken off drive B:.
  Files Divide(uint32_t now, int n, uint32_t kb = 4) {
    sim_.SetNow(now);
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = kb;
    r.extras.recovery = n;
    const Job job = r.On(sim_);
    EXPECT_EQ(DivideToExit(job), -1);
    sim_.TakeOutput();
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(sim_.DriveDir('B'))) {
      const std::string name = entry.path().filename().string();
      files[name] = SimPlatform::ReadFile(entry.path().string());
      std::filesystem::remove(entry.path());
    }
    return files;
  }
  void Lay(const Files& files) {
    std::filesystem::remove_all(sim_.DriveDir('B'));
    std::filesystem::create_directories(sim_.DriveDir('B'));
    for (const auto& f : files) SimPlatform::WriteFile(B(f.first), f.second);
    std::filesystem::remove(Out());
  }

  struct Seen {
    int code;
    std::string out;
  };
  Seen Run(const std::function<int(const Job&)>& fn) {
    JobRecords r;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    int result = -2;
    const int ended = RunToExit([&] { result = fn(job); });
    return Seen{ended == -1 ? result : 100 + ended, sim_.TakeOutput()};
  }
  Seen Combine(const char* first) {
    JobRecords r;
    const char* argv[] = {"karv", first, "A:\\OUT", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    const int code = CombineAsEntry(job);
    return Seen{code == -1 ? 0 : code, sim_.TakeOutput()};
  }

  sim_test::BlockKeepingSim sim_;
  std::string source_;
};

// The identity lines of a list: the set's header as it was chosen.
std::string Identity(const std::string& list) {
  const size_t end = list.find("Divided ");
  return list.substr(0, list.find('\n', end) + 1);
}

std::string WithByte(std::string piece, size_t at, char byte) {
  piece[at] = byte;
  return piece;
}

TEST_F(SetVerdictTest, CombineTestAndListAgreeWhicheverPieceTheyStartFrom) {
  const Files old2 = Divide(1000, 2);
  const Files new2 = Divide(2000, 2);
  const Files third2 = Divide(3000, 2);
  const Files new1 = Divide(2000, 1);
  const Files plain = Divide(2000, 0);
  const Files old_plain = Divide(1000, 0);
  // A set with pieces replaced by the older divide's (or dropped: "").
  const auto mix = [](Files set, const Files& from, std::vector<std::string> names) {
    for (const std::string& name : names) set[name] = from.at(name);
    return set;
  };
  const auto without = [](Files set, const std::string& name) {
    set.erase(name);
    return set;
  };
  struct Row {
    const char* what;
    Files set;
    int combine;  // its exit code; 0 for a whole output
    int test;     // 0 intact, 2 repairable, 1 or 3 as combine ends
    bool from_recovery;
    const char* note = nullptr;  // what the test's and the list's piece 1 line say besides
  };
  const Row rows[] = {
      {"intact, two recovery pieces", new2, 0, 0, true},
      {"an older divide's .002 and .R01", mix(new2, old2, {"DATA.002", "DATA.R01"}), 0, 2, true},
      {"an older divide's .001 and .R01", mix(new2, old2, {"DATA.001", "DATA.R01"}), 0, 2, true},
      // Three of five pieces are the older divide's: that is the set, and
      // the newer two are rebuilt (the same file's bytes).
      {"most pieces of an older divide", mix(new2, old2, {"DATA.002", "DATA.003", "DATA.R01"}), 0,
       2, true},
      // Two pieces each for piece 1's divide and the older one: the tie
      // goes to piece 1, and three lost are too many.
      {"three divides, a tie", mix(mix(new2, old2, {"DATA.002", "DATA.R01"}), third2, {"DATA.R02"}),
       3, 3, true},
      {"piece 1's name changed",
       [&] {
         Files s = new1;
         s["DATA.001"] = WithByte(s["DATA.001"], kHeaderNameOffset, 'E');
         return s;
       }(),
       0, 2, true},
      {"piece 1's MZ overwritten",
       [&] {
         Files s = new1;
         s["DATA.001"] = WithByte(WithByte(s["DATA.001"], 0, 'X'), 1, 'X');
         return s;
       }(),
       0, 2, true},
      {"piece 1 cut short within its header",
       [&] {
         Files s = new1;
         s["DATA.001"].resize(500);
         return s;
       }(),
       0, 2, true},
      {"piece 1 lost", without(new2, "DATA.001"), 0, 2, true},
      {"piece 1 changed and piece 2 lost: too many",
       [&] {
         Files s = without(new1, "DATA.002");
         s["DATA.001"] = WithByte(s["DATA.001"], kHeaderNameOffset, 'E');
         return s;
       }(),
       3, 3, true},
      {"an older .002 and .R01, and .R02 lost: too many",
       without(mix(new2, old2, {"DATA.002", "DATA.R01"}), "DATA.R02"), 3, 3, true},
      {"plain, intact", plain, 0, 0, false},
      {"plain, an older divide's .002", mix(plain, old_plain, {"DATA.002"}), 3, 3, false},
      // A set without recovery pieces is checked against its piece 1.
      {"plain, an older divide's .001", mix(plain, old_plain, {"DATA.001"}), 3, 3, false},
      // Its fields and checked data still give the file: only DOS needs the
      // stub, and both the test and the list name it.
      {"plain, piece 1's MZ overwritten",
       [&] {
         Files s = plain;
         s["DATA.001"] = WithByte(WithByte(s["DATA.001"], 0, 'X'), 1, 'X');
         return s;
       }(),
       0, 0, false, "its DOS stub is damaged"},
      {"plain, piece 1 cut short",
       [&] {
         Files s = plain;
         s["DATA.001"].resize(500);
         return s;
       }(),
       1, 1, false},
  };
  for (const Row& row : rows) {
    std::vector<const char*> starts = {"B:\\DATA.001"};
    if (row.from_recovery) starts.push_back("B:\\DATA.R01");
    std::string identity;
    for (const char* start : starts) {
      SCOPED_TRACE(std::string(row.what) + ", from " + start);
      Lay(row.set);
      const Seen test = Run([start](const Job& job) { return TestPieceSet(job, start); });
      EXPECT_EQ(test.code, row.test) << test.out;
      const Seen list = Run([start](const Job& job) { return ListPieceSet(job, start); });
      EXPECT_EQ(list.code, row.combine == 1 ? 1 : 0) << list.out;
      if (row.note != nullptr) {
        EXPECT_NE(test.out.find(std::string("B:\\DATA.001  piece 1  4096 bytes  ok: ") + row.note),
                  std::string::npos)
            << test.out;
        EXPECT_NE(list.out.find(std::string("B:\\DATA.001  piece 1  4096 bytes  ") + row.note),
                  std::string::npos)
            << list.out;
      }
      const Seen combine = Combine(start);
      EXPECT_EQ(combine.code, row.combine) << combine.out;
      // The verdicts agree: combine's code is the test's, repairable
      // meaning a whole output.
      EXPECT_EQ(combine.code, test.code == 2 ? 0 : test.code);
      struct stat st;
      if (combine.code == 0) {
        EXPECT_EQ(SimPlatform::ReadFile(Out()), source_);
        EXPECT_NE(test.out.find("combine rebuilds 'DATA.BIN', 10317 bytes"), std::string::npos)
            << test.out;
      } else {
        EXPECT_NE(stat(Out().c_str(), &st), 0);
      }
      if (list.code != 0) continue;
      EXPECT_NE(list.out.find("File        DATA.BIN\nSize        10317 bytes\n"), std::string::npos)
          << list.out;
      // The same header, whichever piece started the list.
      if (identity.empty()) identity = Identity(list.out);
      EXPECT_EQ(Identity(list.out), identity);
    }
  }
}

// A long set: 300 data pieces of 1 KB in two groups of 99 recovery pieces
// (DATA.R01 to DATA.S98). Its first 180 data pieces are a later divide's of
// the same file: they are the most of pieces 1 to 254 and R01 to R99, yet
// the older divide's 120 data pieces and 198 recovery pieces are the most
// of the set, and rebuild the 90 each group lost.
TEST_F(SetVerdictTest, EveryPieceOfALongSetVotes) {
  source_ = PatternBytes(300 * 1024, 9);
  SimPlatform::WriteFile(sim_.DriveDir('A') + "/DATA.BIN", source_);
  const Files old_set = Divide(1000, 99, 1);
  const Files new_set = Divide(2000, 99, 1);
  ASSERT_EQ(old_set.size(), 300u + 198u);
  ASSERT_EQ(old_set.count("DATA.S98"), 1u);
  Files set = old_set;
  for (int p = 1; p <= 180; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "DATA.%03d", p);
    set[name] = new_set.at(name);
  }
  for (const char* start : {"B:\\DATA.001", "B:\\DATA.R01"}) {
    SCOPED_TRACE(start);
    Lay(set);
    const Seen test = Run([start](const Job& job) { return TestPieceSet(job, start); });
    EXPECT_EQ(test.code, 2) << test.out;
    const Seen list = Run([start](const Job& job) { return ListPieceSet(job, start); });
    EXPECT_EQ(list.code, 0) << list.out;
    EXPECT_NE(list.out.find("Divided     1970-01-01 00:16:40 UTC\n"), std::string::npos)
        << list.out;
    const Seen combine = Combine(start);
    EXPECT_EQ(combine.code, 0) << combine.out;
    EXPECT_TRUE(SimPlatform::ReadFile(Out()) == source_) << "the output is not the file";
  }
}

// A divide that finished over an older set of the same name, whose pieces
// left beside it outnumber its own: the set is the new divide's (piece 1 to
// its last, one header block and time of dividing), whichever piece a
// command starts from. Only a divide that did not finish is outvoted.
TEST_F(SetVerdictTest, AFinishedDivideOverAnOlderSetIsTheSet) {
  // The set of bytes at time now with n recovery pieces.
  const auto divide = [this](const std::string& bytes, uint32_t now, int n) {
    SimPlatform::WriteFile(sim_.DriveDir('A') + "/DATA.BIN", bytes);
    return Divide(now, n);
  };
  const auto over = [](Files set, const Files& laid) {
    for (const auto& f : laid) set[f.first] = f.second;
    return set;
  };
  const std::string old_bytes = PatternBytes(5 * 4096 - 100, 11);  // DATA.001 to .005
  const std::string same_size = PatternBytes(old_bytes.size(), 12);
  const std::string shorter = PatternBytes(6000, 13);  // .001 and .002
  const std::string one_piece = PatternBytes(3000, 14);
  const Files old5 = divide(old_bytes, 1000, 5);
  const Files old8 = divide(old_bytes, 1000, 8);
  const Files one_piece2 = divide(one_piece, 2000, 2);
  // A divide of five pieces stopped after its second: no piece numbered the
  // last, so its two pieces are lost among the older set's.
  Files stopped = divide(same_size, 2000, 5);
  for (const char* name : {"DATA.003", "DATA.004", "DATA.005", "DATA.R01", "DATA.R02", "DATA.R03",
                           "DATA.R04", "DATA.R05"}) {
    stopped.erase(name);
  }
  struct Row {
    const char* what;
    Files set;
    const std::string* file;  // what combine gives
    int test;                 // 0 intact, 2 repairable
    bool repair_writes;
    const char* divided;         // the list's time of dividing
    const char* line = nullptr;  // a line the test prints besides
  };
  const Row rows[] = {
      {"a shorter file, plain, over recovery pieces", over(old5, divide(shorter, 2000, 0)),
       &shorter, 0, false, "00:33:20"},
      {"the same size, plain, over more recovery pieces", over(old8, divide(same_size, 2000, 0)),
       &same_size, 0, false, "00:33:20"},
      {"the same size, two recovery pieces over eight", over(old8, divide(same_size, 2000, 2)),
       &same_size, 0, false, "00:33:20"},
      // One piece is a finished set too: the older pieces are passed over.
      {"one piece over five and their recovery pieces", over(old5, divide(one_piece, 2000, 0)),
       &one_piece, 0, false, "00:33:20"},
      // A foreign one-piece piece 1 without its own recovery pieces: the
      // older set's are named as of another set, and a repair makes its own.
      {"a foreign one-piece piece 1", over(old5, Files{{"DATA.001", one_piece2.at("DATA.001")}}),
       &one_piece, 2, true, "00:33:20",
       "B:\\DATA.R01  piece R01  4180 bytes  of another set: its size differs\n"},
      {"a divide stopped after its second piece", over(old5, stopped), &old_bytes, 2, true,
       "00:16:40"},
      // No run from piece 1 to its last: the vote, as for any damaged or
      // foreign piece 1, and the older set rebuilds it.
      {"the new set's piece 1 without its MZ",
       [&] {
         Files s = over(old5, divide(shorter, 2000, 0));
         s["DATA.001"] = WithByte(WithByte(s["DATA.001"], 0, 'X'), 1, 'X');
         return s;
       }(),
       &old_bytes, 2, true, "00:16:40"},
      {"a foreign piece 1 of five", over(old5, Files{{"DATA.001", stopped.at("DATA.001")}}),
       &old_bytes, 2, true, "00:16:40"},
      // A later divide of another file is the set with a piece of it lost:
      // its own recovery piece rebuilds it, the older set's are passed over.
      {"a shorter file with a recovery piece, a piece lost, over more recovery pieces",
       [&] {
         Files s = over(old5, divide(shorter, 2000, 1));
         s.erase("DATA.002");
         return s;
       }(),
       &shorter, 2, false, "00:33:20"},  // the repair writes only the lost piece
      // An older one-piece piece 1 beside a later set whose own piece 1 is
      // gone: the later set, which rebuilds its piece 1.
      {"an older one-piece piece 1 beside a later set",
       [&] {
         const Files older_one = divide(one_piece, 1000, 0);
         Files s = divide(same_size, 2000, 2);
         s["DATA.001"] = older_one.at("DATA.001");
         return s;
       }(),
       &same_size, 2, true, "00:33:20"},
  };
  for (const Row& row : rows) {
    for (const char* start : {"B:\\DATA.001", "B:\\DATA.R01", "B:\\DATA.R05"}) {
      if (row.set.count(std::string(start).substr(3)) == 0) continue;
      SCOPED_TRACE(std::string(row.what) + ", from " + start);
      Lay(row.set);
      const Seen test = Run([start](const Job& job) { return TestPieceSet(job, start); });
      EXPECT_EQ(test.code, row.test) << test.out;
      if (row.line != nullptr) {
        EXPECT_NE(test.out.find(row.line), std::string::npos) << test.out;
      }
      const Seen list = Run([start](const Job& job) { return ListPieceSet(job, start); });
      EXPECT_EQ(list.code, 0) << list.out;
      EXPECT_NE(list.out.find("Size        " + std::to_string(row.file->size()) + " bytes\n"),
                std::string::npos)
          << list.out;
      EXPECT_NE(list.out.find(std::string("Divided     1970-01-01 ") + row.divided + " UTC\n"),
                std::string::npos)
          << list.out;
      const Seen combine = Combine(start);
      EXPECT_EQ(combine.code, 0) << combine.out;
      EXPECT_TRUE(SimPlatform::ReadFile(Out()) == *row.file) << "the output is not the file";
      const Seen repair = Run([start](const Job& job) { return RepairPieceSet(job, start); });
      EXPECT_EQ(repair.code, 0) << repair.out;
      bool same = true;
      for (const auto& f : row.set) same = same && SimPlatform::ReadFile(B(f.first)) == f.second;
      EXPECT_EQ(!same, row.repair_writes) << repair.out;
    }
  }
}

}  // namespace
}  // namespace karv
