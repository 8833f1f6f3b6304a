#include "divide/piece_verify.h"

#include <gtest/gtest.h>

#include <cstdio>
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
  std::vector<std::string> files;  // the data pieces, then BIG.R01 and on when made
};

// Piece `index` of the run, from 0: the data pieces first, then the
// recovery pieces.
std::string NameOf(int index, int data_pieces) {
  char name[24];
  if (index < data_pieces) {
    std::snprintf(name, sizeof name, "BIG.%03d", index + 1);
  } else {
    std::snprintf(name, sizeof name, "BIG.R%02d", index - data_pieces + 1);
  }
  return name;
}

// Every name a run could leave: its data pieces and up to 8 recovery pieces.
std::vector<std::string> NamesOf(int data_pieces) {
  std::vector<std::string> names;
  for (int i = 0; i < data_pieces + 8; ++i) names.push_back(NameOf(i, data_pieces));
  return names;
}

// The source, 250 KB unless told, on A:, once: its stamp goes into the
// pieces. B: is fixed, or removable (the running parity) with room for
// every piece.
struct BigSim : SimPlatform {
  explicit BigSim(bool removable = false, uint32_t kb = 250) {
    AddDrive('B', removable);
    SetFreeBytes('B', {1ULL << 36});
    SetNow(0x30A1B2C3);
    WriteFile(DriveDir('A') + "/BIG.BIN", golden::Bytes(kb * 1024, 7));
  }
};

// BIG.BIN in pieces of 100 KB unless told to the drive B:, emptied first,
// read back or not, with the given flips of the read-back.
DivideResult DivideBig(BigSim& sim, bool verify, int recovery, int flips, int flips_after,
                       uint32_t piece_kb = 100, int data_pieces = 3) {
  const std::vector<std::string> names = NamesOf(data_pieces);
  for (const std::string& name : names) SimPlatform::RemoveTree(sim.DriveDir('B') + "/" + name);
  JobRecords records;
  const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", "-B"};
  ParseCommandLine(4, argv, records.settings, records.paths);
  records.settings.fixed_piece_size = true;
  records.settings.divide_size = piece_kb;
  records.extras.verify = verify;
  records.extras.recovery = recovery;
  sim.FlipOnReadBack(flips, flips_after);
  sim.TakeOutput();
  DivideResult run;
  run.code = DivideToExit(records.On(sim));
  run.out = sim.TakeOutput();
  for (const std::string& name : names) {
    const std::string path = sim.DriveDir('B') + "/" + name;
    if (sim.NameTaken(path.c_str())) run.files.push_back(SimPlatform::ReadFile(path));
  }
  return run;
}

// A piece that reads back right, or right once written again, leaves the
// run as without the check: its pieces byte for byte, its lines with only
// the written-again piece's own line, after that piece's where the check
// waits for it (recovery pieces, a removable drive); onto a fixed drive
// without them a data piece is read back while the next is written, and
// its line follows the next piece's (the last piece's, its own).
TEST(VerifyPieces, ReadBackRightOrRightOnceRewrittenKeepsTheRun) {
  const struct {
    const char* label;
    int recovery;
    int flips;
    int after;
    bool removable;
    int line_after;  // the piece whose line the written-again line follows
    uint32_t kb = 250;
    uint32_t piece_kb = 100;
    int data_pieces = 3;
  } cases[] = {
      {"no flip", 0, 0, 0, false, 0},
      {"first piece flipped once", 0, 1, 0, false, 1},
      {"second piece flipped once", 0, 1, 1, false, 2},
      {"last piece flipped once", 0, 1, 2, false, 2},
      {"first piece flipped once, removable", 0, 1, 0, true, 0},
      {"no flip, recovery pieces", 2, 0, 0, false, 0},
      {"second piece flipped once, recovery pieces", 2, 1, 1, false, 1},
      // A recovery piece too is written again once: its parity made again
      // from the data pieces (R01) or read again from the work file.
      {"first recovery piece flipped once", 2, 1, 3, false, 3},
      {"second recovery piece flipped once", 2, 1, 4, false, 4},
      {"first recovery piece flipped once, removable", 2, 1, 3, true, 3},
      {"second recovery piece flipped once, removable", 2, 1, 4, true, 4},
      {"one recovery piece, flipped once", 1, 1, 3, false, 3},
      // 300 pieces are two groups: the second group's first recovery piece
      // (BIG.R03) is made again from its data pieces as the first group's is.
      {"second group's first recovery piece flipped once", 2, 1, 302, false, 302, 300, 1, 300},
      {"second group's second recovery piece flipped once", 2, 1, 303, false, 303, 300, 1, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BigSim sim(c.removable, c.kb);
    const DivideResult plain = DivideBig(sim, false, c.recovery, 0, 0, c.piece_kb, c.data_pieces);
    ASSERT_EQ(plain.code, -1) << plain.out;
    const DivideResult checked =
        DivideBig(sim, true, c.recovery, c.flips, c.after, c.piece_kb, c.data_pieces);
    EXPECT_EQ(checked.code, -1) << checked.out;
    std::string want = plain.out;
    if (c.flips != 0) {
      const std::string piece = "B:" + NameOf(c.after, c.data_pieces);
      const std::string before = "B:" + NameOf(c.line_after, c.data_pieces);
      const size_t at = want.find('\r', want.find("Div.targetfile =" + before));
      ASSERT_NE(at, std::string::npos) << want;
      want.insert(at + 1, "\nPiece read back wrong, written again.  '" + piece + "'\n");
    }
    EXPECT_EQ(checked.out, want);
    EXPECT_TRUE(checked.files == plain.files);
  }
}

// Onto a fixed drive a data piece is read back while the next one is
// written: one found wrong is written again then, before the next piece
// after it is begun; wrong twice, the run stops with the failure line after
// the next piece's, that piece whole on the drive (never read back) and
// none after it.
TEST(VerifyPieces, PieceFoundWrongWhileTheNextIsWritten) {
  BigSim sim;
  const DivideResult plain = DivideBig(sim, false, 0, 0, 0);
  ASSERT_EQ(plain.code, -1) << plain.out;
  ASSERT_EQ(plain.files.size(), 3u);
  const std::string line1 = "Div.targetfile =B:BIG.001  <-  Source file    =A:\\BIG.BIN\r";
  const std::string line2 = "Div.targetfile =B:BIG.002  <-  Source file    =A:\\BIG.BIN\r";
  const std::string line3 = "Div.targetfile =B:BIG.003  <-  Source file    =A:\\BIG.BIN\r";
  const std::string done = "File [A:\\BIG.BIN] divide complited\t\t\t\t\t\n";

  const DivideResult once = DivideBig(sim, true, 0, 1, 0);
  EXPECT_EQ(once.code, -1);
  EXPECT_EQ(once.out, line1 + line2 + "\nPiece read back wrong, written again.  'B:BIG.001'\n" +
                          line3 + done);
  EXPECT_TRUE(once.files == plain.files);

  const DivideResult twice = DivideBig(sim, true, 0, 2, 0);
  EXPECT_EQ(twice.code, 1);
  EXPECT_EQ(twice.out, line1 + line2 + "\nFailure on verifying target file.  'B:BIG.001'\n");
  ASSERT_EQ(twice.files.size(), 2u);  // BIG.001 written twice, BIG.002; no BIG.003
  EXPECT_EQ(twice.files[0], plain.files[0]);
  EXPECT_EQ(twice.files[1], plain.files[1]);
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
