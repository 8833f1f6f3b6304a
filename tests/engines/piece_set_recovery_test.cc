// The set test and list over sets divided with recovery pieces: each
// piece's state, the verdict and exit code as combine would end, and
// nothing written.

#include "combine/piece_set_recovery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_list.h"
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

// 10317 bytes in 4 KB pieces: DATA.001 and .002 of 4096, .003 of 2125, and
// one recovery piece of a 60-byte table and 4096 parity bytes.
class RecoverySetTest : public testing_sets::SetFolderTest<> {
 protected:
  // 10317 bytes less two pieces of 4096 leave 2125 for DATA.003. The divide must succeed before
  // its four files are copied into pristine, since those copies are what Restore writes back.
  void SetUp() override {
    sim.AddDrive('B');
    sim.SetFreeBytes('A', {1ULL << 36});
    sim.SetFreeBytes('B', {1ULL << 36});
    SimPlatform::WriteFile(sim.DriveDir('A') + "/DATA.BIN", PatternBytes(10 * 1024 + 77, 5));
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    r.extras.recovery = 1;
    const Job job = r.On(sim);
    ASSERT_EQ(DivideToExit(job), -1);
    for (const char* name : {"DATA.001", "DATA.002", "DATA.003", "DATA.R01"}) {
      pristine[name] = SimPlatform::ReadFile(B(name));
    }
  }
  std::string B(const std::string& name) const { return sim.DriveDir('B') + "/" + name; }
  // Writes all four files whole, which brings back lost ones and undoes flips and cuts. A file
  // under another name would stay, so a change must keep to these names.
  void Restore() {
    for (const auto& f : pristine) SimPlatform::WriteFile(B(f.first), f.second);
  }
  // Removing a file that is not there fails too, which catches a mistyped name. A failed ASSERT
  // here leaves Lose alone; the test that called it runs on.
  void Lose(const char* name) { ASSERT_TRUE(fs::remove(B(name))) << name; }
  // Inverts one bit, so the byte is sure to differ while the file keeps its length. The offset
  // counts from the start of the file, header included: kPieceHeaderSize + 100 is data byte 100,
  // counted from 0.
  void Flip(const char* name, size_t at) {
    std::string bytes = SimPlatform::ReadFile(B(name));
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    SimPlatform::WriteFile(B(name), bytes);
  }
  int Test(const char* first) {
    return Run([first](const Job& job) { return TestPieceSet(job, first); });
  }

  // File name to the bytes the divide wrote. Look up only the four names: operator[] on another
  // would add an empty entry, which the next Restore would write out as an empty file.
  std::map<std::string, std::string> pristine;
};

// n is the number in the file's name, number the one the piece itself carries, and the two differ
// for the last piece: Ok(3, "999", 2125) gives DATA.003 as piece 999. The bytes are counted
// without the header.
std::string Ok(int n, const char* number, int bytes) {
  char line[96];
  std::snprintf(line, sizeof line, "B:\\DATA.%03d  piece %s  %d bytes  ok\n", n, number, bytes);
  return line;
}

const std::string kOne = Ok(1, "1", 4096);
const std::string kTwo = Ok(2, "2", 4096);
const std::string kThree = Ok(3, "999", 2125);
// 4156 is the 60-byte table plus 4096 bytes of parity, again without the header.
const std::string kR01 = "B:\\DATA.R01  piece R01  4156 bytes  ok\n";
// Fits any single loss, of a data piece or of the recovery piece itself: one loss uses up the one
// recovery piece, 1 - 1 = 0, so no further loss is survived.
const std::string kRepairable =
    "Set repairable: combine rebuilds 'DATA.BIN', 10317 bytes; 1 of its pieces is lost or "
    "damaged, and it has 1 recovery piece.\n"
    "It survives no further loss.\n";

// The exit code follows from the losses against the one recovery piece: none gives 0, one gives 2,
// and two give 1 when both are missing or 3 when at least one is damaged.
TEST_F(RecoverySetTest, EachStateGivesItsLinesAndExitCodeAndWritesNothing) {
  struct Row {
    const char* what;
    std::function<void()> change;
    const char* first;
    int code;
    std::string output;
  };
  // The changes only run in the loop below, after Restore. DATA.R01 holds the header, then the
  // table, then the parity: kPieceHeaderSize + 9 hits the table, kPieceHeaderSize + 60 + 7 the
  // parity, and each must be named as its own kind of damage.
  const Row rows[] = {
      {"intact", [] {}, "B:\\DATA.001", 0,
       kOne + kTwo + kThree + kR01 +
           "Set intact: combine rebuilds 'DATA.BIN', 10317 bytes; none of its pieces is lost or "
           "damaged, and it has 1 recovery piece.\n"
           "It survives the loss of any 1 more piece.\n"},
      {"first piece lost: the values come from the recovery piece", [this] { Lose("DATA.001"); },
       "B:\\DATA.001", 2, "B:\\DATA.001  missing\n" + kTwo + kThree + kR01 + kRepairable},
      {"first piece lost, tested from the recovery piece", [this] { Lose("DATA.001"); },
       "B:\\DATA.R01", 2, "B:\\DATA.001  missing\n" + kTwo + kThree + kR01 + kRepairable},
      {"intact, tested from the recovery piece", [] {}, "B:\\DATA.R01", 0,
       kOne + kTwo + kThree + kR01 +
           "Set intact: combine rebuilds 'DATA.BIN', 10317 bytes; none of its pieces is lost or "
           "damaged, and it has 1 recovery piece.\n"
           "It survives the loss of any 1 more piece.\n"},
      {"middle piece lost", [this] { Lose("DATA.002"); }, "B:\\DATA.001", 2,
       kOne + "B:\\DATA.002  missing\n" + kThree + kR01 + kRepairable},
      {"last piece lost: the table says it is the last", [this] { Lose("DATA.003"); },
       "B:\\DATA.001", 2, kOne + kTwo + "B:\\DATA.003  missing\n" + kR01 + kRepairable},
      {"a data byte flipped", [this] { Flip("DATA.002", kPieceHeaderSize + 100); }, "B:\\DATA.001",
       2,
       kOne + "B:\\DATA.002  piece 2  4096 bytes  damaged: its data CRC-32 differs\n" + kThree +
           kR01 + kRepairable},
      {"a header byte flipped", [this] { Flip("DATA.003", kHeaderDivideTimeOffset); },
       "B:\\DATA.001", 2,
       kOne + kTwo +
           "B:\\DATA.003  piece 999  2125 bytes  of another set: its time of dividing differs\n" +
           kR01 + kRepairable},
      {"last piece cut short",
       [this] {
         // Five bytes off the end leave 2120 of 2125. A short data piece is reported by its
         // CRC-32, not as cut short.
         std::string bytes = SimPlatform::ReadFile(B("DATA.003"));
         SimPlatform::WriteFile(B("DATA.003"), bytes.substr(0, bytes.size() - 5));
       },
       "B:\\DATA.001", 2,
       kOne + kTwo + "B:\\DATA.003  piece 999  2120 bytes  damaged: its data CRC-32 differs\n" +
           kR01 + kRepairable},
      // The file comes back, but the set would not survive one more loss.
      {"the recovery piece lost", [this] { Lose("DATA.R01"); }, "B:\\DATA.001", 2,
       kOne + kTwo + kThree + "B:\\DATA.R01  missing\n" + kRepairable},
      {"the recovery piece's parity damaged",
       [this] { Flip("DATA.R01", kPieceHeaderSize + 60 + 7); }, "B:\\DATA.001", 2,
       kOne + kTwo + kThree +
           "B:\\DATA.R01  piece R01  4156 bytes  damaged: its parity CRC-32 differs\n" +
           kRepairable},
      {"the recovery piece's table damaged", [this] { Flip("DATA.R01", kPieceHeaderSize + 9); },
       "B:\\DATA.001", 2,
       kOne + kTwo + kThree +
           "B:\\DATA.R01  piece R01  4156 bytes  damaged: its recovery table is damaged\n" +
           kRepairable},
      {"the recovery piece cut short",
       [this] {
         // One byte less gives 4155, of which 4095 are parity; here the shortness itself is named,
         // unlike for a data piece.
         std::string bytes = SimPlatform::ReadFile(B("DATA.R01"));
         SimPlatform::WriteFile(B("DATA.R01"), bytes.substr(0, bytes.size() - 1));
       },
       "B:\\DATA.001", 2,
       kOne + kTwo + kThree +
           "B:\\DATA.R01  piece R01  4155 bytes  damaged: its parity is cut short\n" + kRepairable},
      {"a data piece in the recovery piece's place",
       [this] { SimPlatform::WriteFile(B("DATA.R01"), pristine["DATA.002"]); }, "B:\\DATA.001", 2,
       kOne + kTwo + kThree +
           "B:\\DATA.R01  piece 2  4096 bytes  out of place: named as piece R01\n" + kRepairable},
      {"two lost of one: missing only",
       [this] {
         // One data piece and the recovery piece make two losses. The summary still says the set
         // has 1 recovery piece: that is what it was divided with, not what is left.
         Lose("DATA.002");
         Lose("DATA.R01");
       },
       "B:\\DATA.001", 1,
       kOne + "B:\\DATA.002  missing\n" + kThree + "B:\\DATA.R01  missing\n" +
           "Set not intact: 2 missing; 2 of its pieces are lost or damaged, and it has 1 recovery "
           "piece.\n"},
      {"two damaged of one",
       [this] {
         // Both flips hit data past the header, so the pieces keep their numbers. R01 is whole,
         // but one recovery piece cannot make up for two.
         Flip("DATA.001", kPieceHeaderSize + 1);
         Flip("DATA.003", kPieceHeaderSize + 1);
       },
       "B:\\DATA.001", 3,
       "B:\\DATA.001  piece 1  4096 bytes  damaged: its data CRC-32 differs\n" + kTwo +
           "B:\\DATA.003  piece 999  2125 bytes  damaged: its data CRC-32 differs\n" + kR01 +
           "Set not intact: 2 damaged; 2 of its pieces are lost or damaged, and it has 1 recovery "
           "piece.\n"},
      {"one lost and one damaged",
       [this] {
         Lose("DATA.001");
         Flip("DATA.002", kPieceHeaderSize + 1);
       },
       "B:\\DATA.R01", 3,
       "B:\\DATA.001  missing\n" +
           std::string("B:\\DATA.002  piece 2  4096 bytes  damaged: its data CRC-32 differs\n") +
           kThree + kR01 +
           "Set not intact: 1 missing, 1 damaged; 2 of its pieces are lost or damaged, and it "
           "has 1 recovery piece.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Restore();
    row.change();
    // Taken after the change, which itself writes to B:, so that a difference can only come from
    // the test.
    const auto before = Snapshot(sim.Root());
    EXPECT_EQ(Test(row.first), row.code);
    EXPECT_EQ(sim.Output(), "" + row.output);
    EXPECT_EQ(Snapshot(sim.Root()), before);
    EXPECT_EQ(sim.LiveBlocks(), 0);
  }
}

TEST_F(RecoverySetTest, NoPieceAndNoRecoveryPieceCannotBeOpened) {
  // DATA.002 and DATA.003 are still there, yet do not help: the values of the set come from the
  // first piece or a recovery piece.
  Lose("DATA.001");
  Lose("DATA.R01");
  EXPECT_EQ(Test("B:\\DATA.001"), 1);
  EXPECT_EQ(sim.Output(), "No set: 'B:\\DATA.001' cannot be opened.\n");
  EXPECT_EQ(Test("B:\\DATA.R01"), 1);
  EXPECT_EQ(sim.Output(), "No set: 'B:\\DATA.R01' cannot be opened.\n");
}

// On a removable drive a missing piece brings combine's prompt with Skip:
// Space counts it lost and the test goes on; Esc ends it.
TEST_F(RecoverySetTest, RemovableDriveSkipsOrEndsAtTheMediaPrompt) {
  sim.AddDrive('B', true);
  Restore();
  Lose("DATA.002");
  sim.AddKey(' ');
  const std::string prompt =
      "There is no combining source file. 'B:\\DATA.002'\t\t\t\n"
      "Change media .            \nRestart[Return]  Skip, rebuild it[Space]  Abort[Esc]\n";
  EXPECT_EQ(Test("B:\\DATA.001"), 2);
  EXPECT_EQ(sim.Output(), kOne + prompt + "B:\\DATA.002  missing\n" + kThree + kR01 + kRepairable);
  // Esc gives 1 although the set could be rebuilt: the pieces after DATA.002 were not looked at,
  // so the verdict counts 1 missing and says nothing of recovery pieces.
  sim.AddKey(0x1B);
  EXPECT_EQ(Test("B:\\DATA.001"), 1);
  EXPECT_EQ(sim.Output(), kOne + prompt + "B:\\DATA.002  missing\n" +
                              "Test given up at 'B:\\DATA.002'.\nSet not intact: 1 missing.\n");
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

// A removable folder that was a mount point must be one again after Return
// before the piece is looked for: nothing is read from the bare folder.
TEST_F(RecoverySetTest, EmptyMountPointAtTheSkipPromptIsNamedAndAskedAgain) {
  sim.AddDrive('B', true);
  sim.SetMountPoint('B', true);
  Restore();
  Lose("DATA.002");
  sim_test::AddPulledAndRemountedKeys(sim, 'B', B("DATA.002"), pristine["DATA.002"]);
  const std::string prompt =
      "Change media .            \nRestart[Return]  Skip, rebuild it[Space]  Abort[Esc]\n";
  // 77 spaces and a carriage return wipe a line; ESC M then moves the cursor up one, so repeated
  // blanks clear the prompt from the bottom up.
  const std::string blank = std::string(77, ' ') + "\r\x1bM";
  // The piece's line, shorter than the prompt's first, lands on it blanked.
  const std::string named_line_blank = std::string(77, ' ') + "\r";
  // The first blank wipes the empty line below the prompt, the next two its two lines, and the
  // last the line naming the drive, where the cursor stays for DATA.002's line. The earlier asking
  // is not wiped.
  EXPECT_EQ(Test("B:\\DATA.001"), 0);
  EXPECT_EQ(sim.Output(), kOne + "There is no combining source file. 'B:\\DATA.002'\t\t\t\n" +
                              prompt + "No medium mounted at 'B:\\'.\n" + prompt + blank + blank +
                              blank + named_line_blank + kTwo + kThree + kR01 +
                              "Set intact: combine rebuilds 'DATA.BIN', 10317 bytes; none of its "
                              "pieces is lost or damaged, and it has 1 recovery piece.\n"
                              "It survives the loss of any 1 more piece.\n");
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

TEST_F(RecoverySetTest, ListShowsTheRecoveryPiecesAndTheirCount) {
  // The file's bytes are 4096 + 4096 + 2125 = 10317; the recovery piece is listed after that sum,
  // as its 4156 bytes are no part of the file.
  const char* tail =
      "B:\\DATA.001  piece 1  4096 bytes\n"
      "B:\\DATA.002  piece 2  4096 bytes\n"
      "B:\\DATA.003  piece 999  2125 bytes\n"
      "3 pieces found, 10317 of the file's 10317 bytes.\n"
      "B:\\DATA.R01  piece R01  4156 bytes\n"
      "1 of the set's 1 recovery piece found.\n";
  const auto list = [](const char* first) {
    return [first](const Job& job) { return ListPieceSet(job, first); };
  };
  EXPECT_EQ(Run(list("B:\\DATA.001")), 0);
  std::string out = sim.Output();
  // Without this a shorter output would make the subtraction below wrap round, and substr would
  // throw.
  ASSERT_GE(out.size(), std::strlen(tail));
  EXPECT_EQ(out.substr(out.size() - std::strlen(tail)), tail);
  EXPECT_EQ(out.rfind("Listing", 0), std::string::npos);  // the caller prints it
  EXPECT_EQ(out.rfind("File        DATA.BIN\n", 0), 0u);

  // A later piece given lists the set from its first piece, as combine
  // reads it.
  Lose("DATA.R01");
  // The count of recovery pieces is known though R01 is gone, so it is reported missing; the exit
  // code stays 0.
  EXPECT_EQ(Run(list("B:\\DATA.002")), 0);
  out = sim.Output();
  EXPECT_NE(out.find("B:\\DATA.001  piece 1  4096 bytes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("B:\\DATA.R01  missing\n0 of the set's 1 recovery piece found.\n"),
            std::string::npos)
      << out;
  // Without piece 1 and any recovery piece combine finds no values: nor
  // does the list.
  Lose("DATA.001");
  EXPECT_EQ(Run(list("B:\\DATA.002")), 1);
  EXPECT_EQ(sim.Output(), "No set: 'B:\\DATA.001' cannot be opened.\n");
}

// The test ends in 2 for this set, while the list only describes what is there and ends in 0. The
// file's name comes from the recovery piece here.
TEST_F(RecoverySetTest, ListStartsFromARecoveryPieceWhenTheFirstIsLost) {
  Lose("DATA.001");
  EXPECT_EQ(Run([](const Job& job) { return ListPieceSet(job, "B:\\DATA.R01"); }), 0);
  const std::string out = sim.Output();
  EXPECT_EQ(out.rfind("File        DATA.BIN\n", 0), 0u) << out;
  EXPECT_NE(out.find("B:\\DATA.001  missing\nB:\\DATA.002  piece 2  4096 bytes\n"),
            std::string::npos)
      << out;
  EXPECT_NE(
      out.find("B:\\DATA.R01  piece R01  4156 bytes\n1 of the set's 1 recovery piece found.\n"),
      std::string::npos)
      << out;
}

}  // namespace
}  // namespace karv
