#include "divide/piece_verify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "divide/divide_test_support.h"
#include "divide/golden_test_support.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

struct DivideResult {
  int code = 0;  // -1: a complete divide
  std::string out;
  std::vector<std::string> files;  // BIG.001 to BIG.003, then BIG.R01 and BIG.R02 when made
};

const char* const kNames[] = {"BIG.001", "BIG.002", "BIG.003", "BIG.R01", "BIG.R02"};

// The source, 250 KB, on A:, once: its stamp goes into the pieces. B: is
// fixed, or removable (the running parity) with room for every piece.
struct BigSim : SimPlatform {
  explicit BigSim(bool removable = false) {
    AddDrive('B', removable);
    SetFreeBytes('B', {1ULL << 36});
    SetNow(0x30A1B2C3);
    WriteFile(DriveDir('A') + "/BIG.BIN", golden::Bytes(250 * 1024, 7));
  }
};

// BIG.BIN in pieces of 100 KB to the fixed drive B:, emptied first, read
// back or not, with the given flips of the read-back.
DivideResult DivideBig(BigSim& sim, bool verify, int recovery, int flips, int flips_after) {
  for (const char* name : kNames) SimPlatform::RemoveTree(sim.DriveDir('B') + "/" + name);
  JobRecords records;
  const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", "-B"};
  ParseCommandLine(4, argv, records.settings, records.paths);
  records.settings.fixed_piece_size = true;
  records.settings.divide_size = 100;
  records.extras.verify = verify;
  records.extras.recovery = recovery;
  sim.FlipOnReadBack(flips, flips_after);
  sim.TakeOutput();
  DivideResult run;
  run.code = DivideToExit(records.On(sim));
  run.out = sim.TakeOutput();
  for (const char* name : kNames) {
    const std::string path = sim.DriveDir('B') + "/" + name;
    if (sim.NameTaken(path.c_str())) run.files.push_back(SimPlatform::ReadFile(path));
  }
  return run;
}

// A piece that reads back right, or right once written again, leaves the
// run as without the check: its pieces byte for byte, its lines with only
// the written-again piece's own line after that piece's.
TEST(VerifyPieces, ReadBackRightOrRightOnceRewrittenKeepsTheRun) {
  const struct {
    const char* label;
    int recovery;
    int flips;
    int after;
    bool removable = false;
  } cases[] = {
      {"no flip", 0, 0, 0},
      {"first piece flipped once", 0, 1, 0},
      {"last piece flipped once", 0, 1, 2},
      {"no flip, recovery pieces", 2, 0, 0},
      {"second piece flipped once, recovery pieces", 2, 1, 1},
      // A recovery piece too is written again once: its parity made again
      // from the data pieces (R01) or read again from the work file.
      {"first recovery piece flipped once", 2, 1, 3, false},
      {"second recovery piece flipped once", 2, 1, 4, false},
      {"first recovery piece flipped once, removable", 2, 1, 3, true},
      {"second recovery piece flipped once, removable", 2, 1, 4, true},
      {"one recovery piece, flipped once", 1, 1, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BigSim sim(c.removable);
    const DivideResult plain = DivideBig(sim, false, c.recovery, 0, 0);
    ASSERT_EQ(plain.code, -1) << plain.out;
    const DivideResult checked = DivideBig(sim, true, c.recovery, c.flips, c.after);
    EXPECT_EQ(checked.code, -1) << checked.out;
    std::string want = plain.out;
    if (c.flips != 0) {
      const std::string piece = std::string("B:") + kNames[c.after];
      const size_t at = want.find('\r', want.find("Div.targetfile =" + piece));
      ASSERT_NE(at, std::string::npos) << want;
      want.insert(at + 1, "\nPiece read back wrong, written again.  '" + piece + "'\n");
    }
    EXPECT_EQ(checked.out, want);
    EXPECT_TRUE(checked.files == plain.files);
  }
}

// A data piece that reads back wrong twice, or a recovery piece that reads
// back wrong, is named in one line; the run ends with exit 1 and without
// its completion line.
TEST(VerifyPieces, PieceReadBackWrongIsNamedAndTheRunFails) {
  const struct {
    const char* label;
    int recovery;
    int after;
    const char* line;
  } cases[] = {
      {"first piece twice", 0, 0, "\nFailure on verifying target file.  'B:BIG.001'\n"},
      {"third piece twice", 0, 2, "\nFailure on verifying target file.  'B:BIG.003'\n"},
      {"recovery piece twice", 2, 4, "\nFailure on verifying target file.  'B:BIG.R02'\n"},
      {"first recovery piece twice", 2, 3, "\nFailure on verifying target file.  'B:BIG.R01'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BigSim sim;
    const DivideResult run = DivideBig(sim, true, c.recovery, 2, c.after);
    EXPECT_EQ(run.code, 1);
    const std::string line = c.line;
    ASSERT_GE(run.out.size(), line.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - line.size()), line) << run.out;
    EXPECT_EQ(run.out.find("complited"), std::string::npos);
  }
}

}  // namespace
}  // namespace karv
