// --verify of a combine: the output, written and closed, is read back past
// the page cache and checked region by region before it gets its final
// name. Sets divided here, combined with and without the check, the
// simulated medium flipping a byte on the read-back.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_test_support.h"
#include "divide/divide_test_support.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::PatternBytes;

struct Ran {
  int code;  // -1: the combine completed
  std::string out;
};

class CombineVerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.AddDrive('B');
    sim_.SetFreeBytes('A', {1ULL << 36});
    sim_.SetFreeBytes('B', {1ULL << 36});
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
    source_ = PatternBytes(250 * 1024 + 33, 9);
    SimPlatform::WriteFile(sim_.DriveDir('A') + "/DATA.BIN", source_);
  }
  std::string Out(const char* suffix = "") const {
    return sim_.DriveDir('A') + "/OUT/DATA.BIN" + suffix;
  }
  // DATA.BIN in pieces of 100 KB onto B:, with n recovery pieces.
  void Divide(int n) {
    for (const auto& e : fs::directory_iterator(sim_.DriveDir('B'))) fs::remove_all(e.path());
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 100;
    r.extras.recovery = n;
    const Job job = r.On(sim_);
    ASSERT_EQ(DivideToExit(job), -1);
    sim_.TakeOutput();
  }
  // karv B:\DATA.001 A:\OUT options, read back or not, with flips of the
  // read-back.
  Ran Combine(bool verify, const char* options = "-CB", int flips = 0) {
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "A:\\OUT", options};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.verify = verify;
    sim_.FlipOnReadBack(flips);
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    Ran ran{CombineAsEntry(job), sim_.TakeOutput()};
    sim_.FlipOnReadBack(0);
    return ran;
  }

  sim_test::BlockKeepingSim sim_;
  std::string source_;
};

// Read back right, the combine is exactly as without the check: its lines
// and its output.
TEST_F(CombineVerifyTest, OutputReadBackRightChangesNothing) {
  const struct {
    const char* what;
    int recovery;
    const char* options;
    const char* lost;  // a piece removed before the combine, or nullptr
  } rows[] = {
      {"plain", 0, "-CB", nullptr},
      {"plain, no check (the kernel's copy otherwise)", 0, "-CNB", nullptr},
      {"plain, 1 KB chunks", 0, "-CGB", nullptr},
      {"recovery pieces", 2, "-CB", nullptr},
      {"recovery pieces, piece 2 rebuilt", 2, "-CB", "DATA.002"},
      {"recovery pieces, the last piece rebuilt", 2, "-CB", "DATA.003"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Divide(row.recovery);
    if (row.lost != nullptr) fs::remove(sim_.DriveDir('B') + "/" + row.lost);
    const Ran plain = Combine(false, row.options);
    ASSERT_EQ(plain.code, -1) << plain.out;
    fs::remove(Out());
    const Ran checked = Combine(true, row.options);
    EXPECT_EQ(checked.code, -1) << checked.out;
    EXPECT_EQ(checked.out, plain.out);
    EXPECT_EQ(SimPlatform::ReadFile(Out()), source_);
    fs::remove(Out());
  }
}

// Read back wrong, the output never stands under its final name: one line
// names it, exit 1, and the file is kept under the name that says so; an
// old file it was to replace stays as it was.
TEST_F(CombineVerifyTest, OutputReadBackWrongIsNamedAndKeptApart) {
  const struct {
    const char* what;
    int recovery;
    const char* options;
    bool replacing;
  } rows[] = {
      {"plain", 0, "-CB", false},
      {"plain, no check", 0, "-CNB", false},
      {"plain, over an old file", 0, "-CB", true},
      {"recovery pieces", 1, "-CB", false},
      {"recovery pieces, over an old file", 1, "-CB", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Divide(row.recovery);
    fs::remove(Out());
    fs::remove(Out(".karv-partial"));
    if (row.replacing) {
      SimPlatform::WriteFile(Out(), "the old file");
      sim_.AddKey('Y');
    }
    const Ran ran = Combine(true, row.options, 1);
    EXPECT_EQ(ran.code, 1) << ran.out;
    const std::string tail =
        "\nFailure on verifying combined file. 'A:\\OUT\\DATA.BIN'\n"
        "Incomplete file kept: 'A:\\OUT\\DATA.BIN.karv-partial'\n";
    ASSERT_GE(ran.out.size(), tail.size()) << ran.out;
    EXPECT_EQ(ran.out.substr(ran.out.size() - tail.size()), tail) << ran.out;
    EXPECT_EQ(ran.out.find("complited"), std::string::npos);
    if (row.replacing) {
      EXPECT_EQ(SimPlatform::ReadFile(Out()), "the old file");
    } else {
      EXPECT_FALSE(fs::exists(Out()));
    }
    // The medium took the bytes; only their reading back went wrong.
    EXPECT_EQ(SimPlatform::ReadFile(Out(".karv-partial")), source_);
    for (const auto& e : fs::directory_iterator(sim_.DriveDir('A') + "/OUT")) {
      EXPECT_NE(e.path().filename().string().rfind(".karv-", 0), 0u) << e.path();
    }
    EXPECT_EQ(sim_.KeysLeft(), 0u);
  }
}

}  // namespace
}  // namespace karv
