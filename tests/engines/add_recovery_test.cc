// Recovery pieces added to a set divided without them: the set becomes byte
// for byte the one the divide writes with them, survives a loss as that one
// does, and a set that cannot take them is refused with nothing written.

#include "combine/add_recovery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_test_support.h"
#include "combine/repair.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "platform/exit_files.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"
#include "services/temporary_name.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::PatternBytes;
using testing_sets::Snapshot;

// A simulated platform whose writes into the temporary file created
// `fail_create`-th (from 1) fail; 0: none fails.
class WriteFailSim : public SimPlatform {
 public:
  int CreateExclusive(const char* path, int* handle) override {
    const int r = SimPlatform::CreateExclusive(path, handle);
    if (r == 0 && ++creates == fail_create) failing = *handle;
    return r;
  }
  int CreateWithMode(const char* path, uint32_t mode, int* handle) override {
    const int r = SimPlatform::CreateWithMode(path, mode, handle);
    if (r == 0 && ++creates == fail_create) failing = *handle;
    return r;
  }
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    if (failing != 0 && handle == failing) return -1;
    return SimPlatform::WriteHandle(handle, buffer, n);
  }
  // The `cut_rename`-th rename (from 1) and every one after it fail: the
  // run is cut there, the pieces renamed before it written, none after.
  int Rename(const char* from, const char* to) override {
    if (cut_rename != 0 && ++renames >= cut_rename) return 5;
    return SimPlatform::Rename(from, to);
  }
  // With fail_scratch the temporary folder is full: writes into the work
  // file fail.
  int OpenScratch() override {
    const int h = SimPlatform::OpenScratch();
    if (fail_scratch) scratch = h;
    return h;
  }
  int64_t WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) override {
    if (scratch != 0 && handle == scratch) return -1;
    return SimPlatform::WriteAt(handle, buffer, n, offset);
  }
  int64_t WriteAtAnyThread(int handle, const void* buffer, size_t n, uint64_t offset) override {
    if (scratch != 0 && handle == scratch) return -1;
    return SimPlatform::WriteAtAnyThread(handle, buffer, n, offset);
  }
  bool fail_scratch = false;
  int scratch = 0;
  int cut_rename = 0;
  int renames = 0;
  int fail_create = 0;
  int creates = 0;
  int failing = 0;
};

const char* const kPieces[] = {"DATA.001", "DATA.002", "DATA.003", "DATA.R01", "DATA.R02"};

// 10317 bytes in 4 KB pieces: DATA.001 and .002 of 4096, .003 of 2125.
class AddRecoveryTest : public testing_sets::SetFolderTest<WriteFailSim> {
 protected:
  void SetUp() override {
    Divide(2, true);
    with_recovery = Files();
    Divide(0, false);
    plain = Files();
  }
  void Divide(int recovery, bool removable) {
    for (const char* name : kPieces) fs::remove(B(name));
    sim.AddDrive('B', removable);
    sim.SetFreeBytes('A', {1ULL << 36});
    sim.SetFreeBytes('B', {1ULL << 36});
    // Written once: its time, to the nanosecond, is in every piece's stamp.
    const std::string source = sim.DriveDir('A') + "/DATA.BIN";
    if (!fs::exists(source)) SimPlatform::WriteFile(source, PatternBytes(10 * 1024 + 77, 5));
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    r.extras.recovery = recovery;
    const Job job = r.On(sim);
    ASSERT_EQ(DivideToExit(job), -1);
    sim.TakeOutput();
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const char* name : kPieces) {
      if (fs::exists(B(name))) files[name] = SimPlatform::ReadFile(B(name));
    }
    return files;
  }
  void Restore(const std::map<std::string, std::string>& files) {
    for (const char* name : kPieces) fs::remove(B(name));
    for (const auto& f : files) SimPlatform::WriteFile(B(f.first), f.second);
  }
  // What an early end of the process would write after its own line.
  static std::string EarlyEndLines() {
    char line[4200];
    const size_t n = PartialFileLine(line, sizeof line);
    return std::string(line, n);
  }
  std::string B(const std::string& name) const { return sim.DriveDir('B') + "/" + name; }
  void Flip(const char* name, size_t at) {
    std::string bytes = SimPlatform::ReadFile(B(name));
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    SimPlatform::WriteFile(B(name), bytes);
  }
  int Add(int n, const char* first = "B:\\DATA.001") {
    return Run([n, first](const Job& job) { return AddRecoveryPieces(job, n, first); });
  }
  int Test() {
    return Run([](const Job& job) { return TestPieceSet(job, "B:\\DATA.001"); });
  }
  int Repair() {
    return Run([](const Job& job) { return RepairPieceSet(job, "B:\\DATA.001"); });
  }
  // The pieces on B are exactly files, and nothing else is there.
  void ExpectFiles(const std::map<std::string, std::string>& files) {
    EXPECT_EQ(Files().size(), files.size());
    for (const auto& f : files) {
      ASSERT_TRUE(fs::exists(B(f.first))) << f.first;
      EXPECT_TRUE(SimPlatform::ReadFile(B(f.first)) == f.second) << f.first << " differs";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(sim.DriveDir('B')), fs::directory_iterator()),
              static_cast<long>(files.size()));
  }

  std::map<std::string, std::string> with_recovery;  // divided with --recovery=2
  std::map<std::string, std::string> plain;          // the same, divided without
};

TEST_F(AddRecoveryTest, TheSetBecomesTheOneDividedWithThem) {
  ASSERT_EQ(with_recovery.size(), 5u);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(Add(2), 0);
  const std::string out = sim.TakeOutput();
  const std::string tail =
      "Set intact: combine rebuilds 'DATA.BIN', 10317 bytes.\n"
      "Written 'B:\\DATA.R01'.\n"
      "Written 'B:\\DATA.R02'.\n"
      "Written 'B:\\DATA.001'.\n"
      "Written 'B:\\DATA.002'.\n"
      "Written 'B:\\DATA.003'.\n"
      "Recovery pieces added: 2, for the set's 3 data pieces.\n"
      "It survives the loss of any 2 more pieces.\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
  ExpectFiles(with_recovery);
  EXPECT_EQ(Test(), 0) << sim.TakeOutput();
}

TEST_F(AddRecoveryTest, EveryPieceKeepsThePiecesPermissionBits) {
  for (const auto& f : plain) {
    fs::permissions(B(f.first), fs::perms::owner_read | fs::perms::owner_write);
  }
  ASSERT_EQ(Add(2), 0);
  sim.TakeOutput();
  for (const char* name : kPieces) {
    EXPECT_EQ(fs::status(B(name)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
}

TEST_F(AddRecoveryTest, AddedPiecesRebuildALostPiece) {
  ASSERT_EQ(Add(1), 0);
  sim.TakeOutput();
  const auto added = Files();
  ASSERT_EQ(added.size(), 4u);
  fs::remove(B("DATA.002"));
  EXPECT_EQ(Test(), 2);
  EXPECT_NE(sim.TakeOutput().find("It survives no further loss.\n"), std::string::npos);
  EXPECT_EQ(Repair(), 0);
  sim.TakeOutput();
  ExpectFiles(added);
}

TEST_F(AddRecoveryTest, ASetThatCannotTakeThemIsRefusedWithNothingWritten) {
  struct Row {
    const char* what;
    std::function<void()> change;
    int n;
    int code;
    const char* last;  // the run's last line
  };
  const Row rows[] = {
      {"recovery pieces already", [this] { Restore(with_recovery); }, 2, 1,
       "Refused adding recovery pieces: the set has recovery pieces already.\n"},
      {"a piece missing", [this] { fs::remove(B("DATA.002")); }, 2, 1,
       "Refused adding recovery pieces: not every piece of the set is whole.\n"},
      {"a piece damaged", [this] { Flip("DATA.003", kPieceHeaderSize + 7); }, 2, 3,
       "Refused adding recovery pieces: not every piece of the set is whole.\n"},
      {"a count beyond the records", [] {}, 100, 1,
       "Refused adding recovery pieces: a set has 1 to 99 recovery pieces.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Restore(plain);
    row.change();
    const auto before = Snapshot(sim.DriveDir('B'));
    EXPECT_EQ(Add(row.n), row.code);
    const std::string out = sim.TakeOutput();
    ASSERT_GE(out.size(), std::strlen(row.last));
    EXPECT_EQ(out.substr(out.size() - std::strlen(row.last)), row.last) << out;
    EXPECT_EQ(out.find("Written"), std::string::npos) << out;
    EXPECT_EQ(Snapshot(sim.DriveDir('B')), before);
  }
}

// 170 KB in 1 KB pieces: 170 data pieces and 99 recovery pieces are more
// than the code's 255 shards, so the set gets two groups of 99 (R01 to S98),
// byte for byte what a divide with --recovery=99 writes; with 85 it is one.
TEST_F(AddRecoveryTest, ASetTooLongForOneGroupGetsGroupsAsADivideGivesThem) {
  for (const char* name : kPieces) fs::remove(B(name));
  SimPlatform::WriteFile(sim.DriveDir('A') + "/MANY.BIN", PatternBytes(170 * 1024, 7));
  const auto divide = [this](int recovery) {
    for (const auto& f : Snapshot(sim.DriveDir('B'))) fs::remove(f.first);
    JobRecords r;
    const char* argv[] = {"karv", "A:\\MANY.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 1;
    r.extras.recovery = recovery;
    const int code = DivideToExit(r.On(sim));
    const std::string said = sim.TakeOutput();
    ASSERT_EQ(code, -1) << said.substr(said.size() > 300 ? said.size() - 300 : 0);
  };
  // Every file on B by name, with its bytes.
  const auto contents = [this] {
    std::map<std::string, std::string> files;
    for (const auto& f : fs::directory_iterator(sim.DriveDir('B'))) {
      files[f.path().filename().string()] = SimPlatform::ReadFile(f.path().string());
    }
    return files;
  };
  divide(99);
  const auto divided = contents();
  EXPECT_EQ(divided.size(), 170u + 198);
  EXPECT_EQ(divided.count("MANY.S98"), 1u);
  divide(0);
  EXPECT_EQ(Add(99, "B:\\MANY.001"), 0);
  const std::string out = sim.TakeOutput();
  const std::string last =
      "Recovery pieces added: 198, for the set's 170 data pieces.\n"
      "It survives the loss of any 99 more pieces.\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
  EXPECT_EQ(Run([](const Job& job) { return TestPieceSet(job, "B:\\MANY.S98"); }), 0);
  const auto added = contents();
  EXPECT_EQ(added.size(), divided.size());
  for (const auto& f : divided) {
    ASSERT_EQ(added.count(f.first), 1u) << f.first;
    EXPECT_TRUE(added.at(f.first) == f.second) << f.first << " differs";
  }
  divide(0);
  EXPECT_EQ(Add(85, "B:\\MANY.001"), 0);
  EXPECT_NE(sim.TakeOutput().find("Recovery pieces added: 85, for the set's 170 data pieces.\n"),
            std::string::npos);
  EXPECT_EQ(Run([](const Job& job) { return TestPieceSet(job, "B:\\MANY.R85"); }), 0);
}

TEST_F(AddRecoveryTest, ARemovableDriveIsRefused) {
  Divide(0, true);
  const auto before = Snapshot(sim.DriveDir('B'));
  EXPECT_EQ(Add(2), 1);
  const std::string out = sim.TakeOutput();
  const std::string last =
      "Refused adding recovery pieces on a removable drive: copy the set to a fixed drive "
      "first.\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
  EXPECT_EQ(Snapshot(sim.DriveDir('B')), before);
}

TEST_F(AddRecoveryTest, AFailedWriteEndsTheRunAndLeavesNoTemporaryFile) {
  struct Row {
    int fail_create;
    const char* line;
    size_t written;  // pieces written before the failure
  };
  const Row rows[] = {
      {1, "Failure on writing recovery piece. 'B:\\DATA.R01'\n", 0},
      {3, "Failure on writing piece's new header. 'B:\\DATA.001'\n", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    Restore(plain);
    sim.creates = 0;
    sim.failing = 0;
    sim.fail_create = row.fail_create;
    EXPECT_EQ(Add(2), 1);
    const std::string out = sim.TakeOutput();
    EXPECT_NE(out.find(row.line), std::string::npos) << out;
    EXPECT_EQ(out.find("Recovery pieces added"), std::string::npos) << out;
    // The data pieces stay as they were; the recovery pieces written before stay.
    for (const auto& f : plain) {
      EXPECT_TRUE(SimPlatform::ReadFile(B(f.first)) == f.second) << f.first;
    }
    EXPECT_EQ(Files().size(), plain.size() + row.written);
    EXPECT_EQ(std::distance(fs::directory_iterator(sim.DriveDir('B')), fs::directory_iterator()),
              static_cast<long>(plain.size() + row.written));
    // The set is still the plain set, whole.
    EXPECT_EQ(Test(), 0) << sim.TakeOutput();
  }
  sim.fail_create = 0;
  sim.failing = 0;
  Restore(plain);
  EXPECT_EQ(Add(2), 0);
  sim.TakeOutput();
  ExpectFiles(with_recovery);
}

// A run stopped among the data pieces leaves some counting the recovery
// pieces and some not; the same --add-recovery again finishes it, also when
// more are left uncounted than the recovery pieces could stand for.
TEST_F(AddRecoveryTest, AnAdditionLeftPartWayIsFinishedByTheNextRun) {
  struct Row {
    int n;
    int fail_create;  // the temporary file of DATA.002
    int tested;       // the test's code of the set left part way
  };
  const Row rows[] = {{2, 4, 0}, {1, 3, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.n);
    Restore(plain);
    ASSERT_EQ(Add(row.n), 0);
    sim.TakeOutput();
    const auto whole = Files();
    Restore(plain);
    sim.creates = 0;
    sim.failing = 0;
    sim.fail_create = row.fail_create;
    EXPECT_EQ(Add(row.n), 1);
    EXPECT_NE(sim.TakeOutput().find("Failure on writing piece's new header. 'B:\\DATA.002'\n"),
              std::string::npos);
    sim.fail_create = 0;
    sim.failing = 0;
    EXPECT_EQ(Test(), row.tested) << sim.TakeOutput();
    EXPECT_EQ(Add(row.n), 0);
    const std::string out = sim.TakeOutput();
    const std::string tail =
        "An earlier addition of the recovery pieces is finished.\n"
        "Written 'B:\\DATA.002'.\n"
        "Written 'B:\\DATA.003'.\n"
        "Recovery pieces added: " +
        std::to_string(row.n) + ", for the set's 3 data pieces.\n";
    EXPECT_NE(out.find(tail), std::string::npos) << out;
    ExpectFiles(whole);
    EXPECT_EQ(Test(), 0) << sim.TakeOutput();
    // Finished, the set has its recovery pieces.
    EXPECT_EQ(Add(row.n), 1);
    EXPECT_NE(sim.TakeOutput().find("the set has recovery pieces already"), std::string::npos);
  }
}

// Too little room for the work file or for the pieces is refused in one
// line before anything is written, not found part way with a recovery piece
// written that the set does not count.
TEST_F(AddRecoveryTest, TooLittleRoomIsRefusedBeforeAnythingIsWritten) {
  const uint64_t recovery_piece = kPieceHeaderSize + RecoveryTableBytes(3) + 4096;
  const uint64_t folder = 2 * recovery_piece + kPieceHeaderSize + 4096;
  struct Row {
    const char* what;
    std::function<void()> room;
    std::string line;
  };
  const Row rows[] = {
      {"a full temporary folder", [this] { sim.SetScratchFree(8191); },
       "Refused adding recovery pieces: too little room in the temporary folder for the "
       "addition's work file: 8192 bytes needed, 8191 free.\n"},
      {"room for a recovery piece only",
       [this, recovery_piece] { sim.SetFreeBytes('B', {recovery_piece + 100}); },
       "Refused adding recovery pieces: too little room in the set's folder for the recovery "
       "pieces and a data piece's copy: " +
           std::to_string(folder) + " bytes needed, " + std::to_string(recovery_piece + 100) +
           " free.\n"},
      {"room for all but one byte", [this, folder] { sim.SetFreeBytes('B', {folder - 1}); },
       "Refused adding recovery pieces: too little room in the set's folder for the recovery "
       "pieces and a data piece's copy: " +
           std::to_string(folder) + " bytes needed, " + std::to_string(folder - 1) + " free.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Restore(plain);
    row.room();
    const auto before = Snapshot(sim.DriveDir('B'));
    EXPECT_EQ(Add(2), 1);
    const std::string out = sim.TakeOutput();
    ASSERT_GE(out.size(), row.line.size());
    EXPECT_EQ(out.substr(out.size() - row.line.size()), row.line) << out;
    EXPECT_EQ(out.find("Written"), std::string::npos) << out;
    EXPECT_EQ(Snapshot(sim.DriveDir('B')), before);
    sim.SetScratchFree(1ULL << 36);
    sim.SetFreeBytes('B', {1ULL << 36});
  }
  // A temporary folder that fills up all the same names the addition's work file.
  Restore(plain);
  sim.fail_scratch = true;
  const auto before = Snapshot(sim.DriveDir('B'));
  EXPECT_EQ(Add(2), 1);
  const std::string out = sim.TakeOutput();
  const std::string line = "Failure on writing the addition's work file.\n";
  ASSERT_GE(out.size(), line.size());
  EXPECT_EQ(out.substr(out.size() - line.size()), line) << out;
  EXPECT_EQ(Snapshot(sim.DriveDir('B')), before);
  sim.fail_scratch = false;
  sim.scratch = 0;
  // Just room enough: added.
  Restore(plain);
  sim.SetScratchFree(8192);
  sim.SetFreeBytes('B', {folder});
  EXPECT_EQ(Add(2), 0) << sim.TakeOutput();
  ExpectFiles(with_recovery);
}

// A run killed before its rename leaves a piece's temporary file; the next
// addition or repair names it in one line and leaves it where it is.
TEST_F(AddRecoveryTest, TemporaryFilesLeftByAKilledRunAreNamed) {
  Restore(plain);
  char first[kTextMax + 16];
  char second[kTextMax + 16];
  TemporaryNameFor(first, sizeof first, "B:\\DATA.002", 0);
  TemporaryNameFor(second, sizeof second, "B:\\DATA.R01", 1);
  const std::string left[] = {first + 3, second + 3};  // past "B:\"
  for (const std::string& name : left) SimPlatform::WriteFile(B(name), "half a piece");
  const std::string line =
      std::string("Left by an earlier repair or addition of recovery pieces: '") + first + "' '" +
      second + "'\n";
  EXPECT_EQ(Add(2), 0);
  std::string out = sim.TakeOutput();
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_LT(out.find(line), out.find("Written")) << out;
  EXPECT_EQ(Files(), with_recovery);
  EXPECT_EQ(Repair(), 0);
  out = sim.TakeOutput();
  EXPECT_NE(out.find(line), std::string::npos) << out;
  for (const std::string& name : left) {
    EXPECT_EQ(SimPlatform::ReadFile(B(name)), "half a piece") << name;
  }
  // Gone, nothing is said.
  for (const std::string& name : left) fs::remove(B(name));
  EXPECT_EQ(Repair(), 0);
  EXPECT_EQ(sim.TakeOutput().find("Left by"), std::string::npos);
}

// An addition cut after any of its renames leaves a set that combines to
// the file, tests intact and repairs with nothing to do; the same
// --add-recovery again leaves the set a divide with the pieces writes.
TEST_F(AddRecoveryTest, AnAdditionCutAfterAnyRenameLeavesASetThatCombines) {
  const std::string file = SimPlatform::ReadFile(sim.DriveDir('A') + "/DATA.BIN");
  for (int n = 1; n <= 2; ++n) {
    Restore(plain);
    ASSERT_EQ(Add(n), 0);
    sim.TakeOutput();
    const auto whole = Files();
    // n recovery pieces, then the 3 data pieces.
    for (int cut = 1; cut <= n + 3; ++cut) {
      SCOPED_TRACE("n " + std::to_string(n) + ", cut at rename " + std::to_string(cut));
      Restore(plain);
      sim.renames = 0;
      sim.cut_rename = cut;
      EXPECT_EQ(Add(n), 1);
      sim.TakeOutput();
      sim.cut_rename = 0;
      EXPECT_EQ(EarlyEndLines(),
                "The recovery pieces are added part way: run the same --add-recovery again to "
                "finish.\n");
      EXPECT_EQ(Files().size(), plain.size() + static_cast<size_t>(cut <= n ? cut - 1 : n));
      fs::remove_all(sim.DriveDir('A') + "/OUT");
      fs::create_directories(sim.DriveDir('A') + "/OUT");
      JobRecords r;
      const char* argv[] = {"karv", "B:\\DATA.001", "A:\\OUT\\", "-CB"};
      ParseCommandLine(4, argv, r.settings, r.paths);
      sim.TakeOutput();
      EXPECT_EQ(CombineAsEntry(r.On(sim)), -1) << sim.TakeOutput();
      sim.TakeOutput();
      EXPECT_TRUE(SimPlatform::ReadFile(sim.DriveDir('A') + "/OUT/DATA.BIN") == file);
      EXPECT_EQ(Test(), 0) << sim.TakeOutput();
      EXPECT_EQ(Repair(), 0) << sim.TakeOutput();
      EXPECT_EQ(Add(n), 0);
      const std::string out = sim.TakeOutput();
      EXPECT_NE(out.find("Recovery pieces added: " + std::to_string(n)), std::string::npos) << out;
      EXPECT_EQ(EarlyEndLines(), "");
      ExpectFiles(whole);
    }
  }
}

}  // namespace
}  // namespace karv
