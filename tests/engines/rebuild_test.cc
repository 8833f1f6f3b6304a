// Sets divided with recovery pieces, then combined with pieces lost or
// damaged: the file comes back byte for byte while no more are lost than
// the set has recovery pieces.

#include "combine/rebuild.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "app/piece_names.h"
#include "base/path_text.h"
#include "combine/combine.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_list.h"
#include "combine/piece_set_test_support.h"
#include "combine/repair.h"
#include "combine/set_report.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/recovery_record.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

using testing_sets::PatternBytes;

// Drive B: holds the set; with media on, B: is removable and its free space
// is what a medium of `capacity` bytes has left, and a swap puts the files
// on a shelf and the next medium in.
class RebuildSim : public sim_test::BlockKeepingSim {
 public:
  RebuildSim() {
    AddDrive('B');
    SetFreeBytes('A', {1ULL << 36});
    SetFreeBytes('B', {1ULL << 36});
  }
  int QueryDiskSpace(int drive, const char* path, DiskSpace* out) override {
    int r = SimPlatform::QueryDiskSpace(drive, path, out);
    if (capacity == 0 || r != 0 ||
        (drive != 2 && std::string(path ? path : "").rfind("B:", 0) != 0)) {
      return r;
    }
    uint64_t used = 0;
    for (const auto& f : Files(DriveDir('B'))) used += f.second.size();
    *out = DiskSpace{capacity, capacity > used ? capacity - used : 0, 1, 1};
    return 0;
  }

  static std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
      while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') files[e->d_name] = ReadFile(dir + "/" + e->d_name);
      }
      closedir(d);
    }
    return files;
  }
  // Takes the medium out: its files onto the shelf.
  void Eject() {
    media.push_back(Files(DriveDir('B')));
    for (const auto& f : media.back()) std::remove((DriveDir('B') + "/" + f.first).c_str());
  }
  void Insert(size_t medium) {
    for (const auto& f : Files(DriveDir('B'))) std::remove((DriveDir('B') + "/" + f.first).c_str());
    for (const auto& f : media[medium]) WriteFile(DriveDir('B') + "/" + f.first, f.second);
  }

  // With answer set, every key comes from it, when it is asked for: the
  // output up to the prompt is at hand.
  int ReadKeyCode() override {
    if (!answer) return SimPlatform::ReadKeyCode();
    return answer();
  }

  // The rebuild's work file in the temporary folder: none to be had, or
  // one whose writes or reads fail (a full or failing folder).
  int OpenScratch() override {
    if (no_scratch) return 0;
    scratch = SimPlatform::OpenScratch();
    return scratch;
  }
  int64_t WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) override {
    if (scratch_writes_fail && handle == scratch) return -1;
    return SimPlatform::WriteAt(handle, buffer, n, offset);
  }
  int64_t ReadAt(int handle, void* buffer, size_t n, uint64_t offset) override {
    if (scratch_reads_fail && handle == scratch) return -1;
    return SimPlatform::ReadAt(handle, buffer, n, offset);
  }

  uint64_t capacity = 0;
  std::vector<std::map<std::string, std::string>> media;
  std::function<int()> answer;
  bool no_scratch = false;
  bool scratch_writes_fail = false;
  bool scratch_reads_fail = false;
  int scratch = 0;
};

struct Outcome {
  int code;
  std::string out;
};

// karv A:\DATA.BIN B:\ with pieces of kb kilobytes (0: by free space) and
// n recovery pieces.
Outcome DivideSet(RebuildSim& sim, uint32_t kb, int n) {
  JobRecords r;
  const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
  ParseCommandLine(4, argv, r.settings, r.paths);
  if (kb != 0) {
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = kb;
  }
  r.extras.recovery = n;
  sim.TakeOutput();
  const Job job = r.On(sim);
  int code = DivideToExit(job);
  return Outcome{code, sim.TakeOutput()};
}

Outcome CombineSet(RebuildSim& sim, const char* first, const char* options = "-CB") {
  JobRecords r;
  const char* argv[] = {"karv", first, "A:\\OUT", options};
  ParseCommandLine(4, argv, r.settings, r.paths);
  sim.TakeOutput();
  const Job job = r.On(sim);
  int code = CombineAsEntry(job);
  return Outcome{code, sim.TakeOutput()};
}

// What a set of one recovery piece that has lost two says.
const char kTwoLostOfOne[] =
    "Too many pieces lost: 2 of the set's pieces are lost or damaged, and it has 1 recovery "
    "piece.\n";

class RebuildTest : public ::testing::Test {
 protected:
  // The checked combine ended, too many of the set's pieces lost for its one
  // recovery piece.
  void ExpectFailedAsTooManyLost(const Outcome& c) {
    EXPECT_EQ(c.code, 3) << c.out;
    EXPECT_NE(c.out.find(std::string(kTwoLostOfOne) + "Failure on combinig!\n"), std::string::npos)
        << c.out;
  }
  void SetUp() override { mkdir((sim_.DriveDir('A') + "/OUT").c_str(), 0777); }
  std::string B(const std::string& name) const { return sim_.DriveDir('B') + "/" + name; }
  std::string Output() const { return SimPlatform::ReadFile(sim_.DriveDir('A') + "/OUT/DATA.BIN"); }
  bool OutputExists() const {
    struct stat st;
    return stat((sim_.DriveDir('A') + "/OUT/DATA.BIN").c_str(), &st) == 0;
  }
  void MakeSource(size_t n) {
    source_ = PatternBytes(n, 5);
    SimPlatform::WriteFile(sim_.DriveDir('A') + "/DATA.BIN", source_);
  }
  // The set as divide left it, to be put back before each case.
  void Keep() { pristine_ = RebuildSim::Files(sim_.DriveDir('B')); }
  void Restore() {
    for (const auto& f : RebuildSim::Files(sim_.DriveDir('B'))) std::remove(B(f.first).c_str());
    for (const auto& f : pristine_) SimPlatform::WriteFile(B(f.first), f.second);
    std::remove((sim_.DriveDir('A') + "/OUT/DATA.BIN").c_str());
  }
  void Lose(const std::string& name) { ASSERT_EQ(std::remove(B(name).c_str()), 0) << name; }
  void Damage(const std::string& name, size_t at) {
    std::string bytes = SimPlatform::ReadFile(B(name));
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    SimPlatform::WriteFile(B(name), bytes);
  }

  RebuildSim sim_;
  std::string source_;
  std::map<std::string, std::string> pristine_;
};

std::string Name(int shard, int k) {
  char s[32];
  if (shard < k) {
    std::snprintf(s, sizeof s, "DATA.%03d", shard + 1);
  } else {
    std::snprintf(s, sizeof s, "DATA.R%02d", shard - k + 1);
  }
  return s;
}

TEST_F(RebuildTest, DivideWritesRecoveryPiecesAfterTheSet) {
  MakeSource(10 * 1024 + 77);
  Outcome d = DivideSet(sim_, 4, 2);
  ASSERT_EQ(d.code, -1) << d.out;
  const auto files = RebuildSim::Files(sim_.DriveDir('B'));
  ASSERT_EQ(files.size(), 5u);
  for (const char* name : {"DATA.001", "DATA.002", "DATA.003"}) {
    ExtensionRecord record;
    ASSERT_TRUE(
        ReadExtensionRecord(reinterpret_cast<const uint8_t*>(files.at(name).data()), &record));
    EXPECT_EQ(record.recovery_count, 2) << name;
  }
  for (int r = 1; r <= 2; ++r) {
    const std::string& piece = files.at(Name(2 + r, 3));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(piece.data());
    EXPECT_EQ(GetHeaderPieceNumber(p), RecoveryPieceNumber(static_cast<uint8_t>(r)));
    RecoveryTable t;
    ASSERT_EQ(ReadRecoveryTable(p + kPieceHeaderSize, piece.size() - kPieceHeaderSize, &t),
              RecoveryStatus::kOk);
    EXPECT_EQ(t.number, r);
    EXPECT_EQ(t.data_pieces, 3);
    EXPECT_EQ(t.shard_length, 4096u);
    EXPECT_EQ(t.lengths[2], 10 * 1024 + 77 - 8192u);
    EXPECT_EQ(piece.size(), RecoveryPieceFileSize(t));
    EXPECT_EQ(t.parity_crc, Crc32Update(0, p + RecoveryParityOffset(t), t.shard_length));
    EXPECT_EQ(CheckRecoveryHeader(p, t), RecoveryStatus::kOk);
  }
  Outcome c = CombineSet(sim_, "B:\\DATA.001");
  EXPECT_EQ(c.code, -1) << c.out;
  EXPECT_EQ(Output(), source_);
  EXPECT_EQ(c.out.find("rebuilt"), std::string::npos);
}

TEST_F(RebuildTest, EachSinglePieceLostOrDamagedComesBackWithOne) {
  MakeSource(10 * 1024 + 77);
  ASSERT_EQ(DivideSet(sim_, 4, 1).code, -1);
  Keep();
  for (int piece = 0; piece < 4; ++piece) {
    for (bool damage : {false, true}) {
      SCOPED_TRACE(Name(piece, 3) + (damage ? " damaged" : " lost"));
      Restore();
      if (damage) {
        Damage(Name(piece, 3), kPieceHeaderSize + 100);
      } else {
        Lose(Name(piece, 3));
      }
      Outcome c = CombineSet(sim_, piece == 0 && !damage ? "B:\\DATA.R01" : "B:\\DATA.001");
      ASSERT_EQ(c.code, -1) << c.out;
      EXPECT_EQ(Output(), source_);
      if (piece < 3) {
        EXPECT_NE(
            c.out.find("Piece rebuilt from the recovery pieces. 'B:\\" + Name(piece, 3) + "'"),
            std::string::npos)
            << c.out;
      }
      EXPECT_NE(c.out.find("is complited on combining."), std::string::npos);
    }
  }
}

TEST_F(RebuildTest, AnyTwoOfEightWithTwoRecoveryPiecesComeBack) {
  MakeSource(7 * 2048 + 999);
  ASSERT_EQ(DivideSet(sim_, 2, 2).code, -1);
  Keep();
  ASSERT_EQ(pristine_.size(), 10u);
  for (int a = 0; a < 10; ++a) {
    for (int b = a + 1; b < 10; ++b) {
      SCOPED_TRACE(Name(a, 8) + " and " + Name(b, 8));
      Restore();
      // Lost and damaged in turn, a header byte or a data byte.
      if ((a + b) % 2 == 0) {
        Lose(Name(a, 8));
      } else {
        Damage(Name(a, 8), kPieceHeaderSize + 5);
      }
      if (b % 3 == 0) {
        Damage(Name(b, 8), kHeaderDivideTimeOffset);
      } else {
        Lose(Name(b, 8));
      }
      Outcome c = CombineSet(sim_, a == 0 ? "B:\\DATA.R01" : "B:\\DATA.001");
      ASSERT_EQ(c.code, -1) << c.out;
      EXPECT_EQ(Output(), source_);
    }
  }
}

TEST_F(RebuildTest, MoreLostThanRecoveryPiecesIsRefusedWithNothingClaimed) {
  MakeSource(10 * 1024);
  ASSERT_EQ(DivideSet(sim_, 4, 1).code, -1);
  Keep();
  Lose("DATA.002");
  Lose("DATA.R01");
  Outcome c = CombineSet(sim_, "B:\\DATA.001");
  EXPECT_EQ(c.code, 1) << c.out;
  EXPECT_NE(c.out.find(std::string(kTwoLostOfOne) + "Abort combining.    \n"), std::string::npos)
      << c.out;
  EXPECT_EQ(c.out.find("complited"), std::string::npos);
  EXPECT_FALSE(OutputExists());

  Restore();
  Damage("DATA.001", kPieceHeaderSize + 1);
  Damage("DATA.003", kPieceHeaderSize + 1);
  c = CombineSet(sim_, "B:\\DATA.001");
  ExpectFailedAsTooManyLost(c);
  EXPECT_FALSE(OutputExists());
}

TEST_F(RebuildTest, WithoutTheCheckOnlyMissingPiecesAreRebuilt) {
  MakeSource(10 * 1024);
  ASSERT_EQ(DivideSet(sim_, 4, 1).code, -1);
  Keep();
  Lose("DATA.002");
  Outcome c = CombineSet(sim_, "B:\\DATA.001", "-CBN");
  ASSERT_EQ(c.code, -1) << c.out;
  EXPECT_EQ(Output(), source_);
  // A damaged piece goes into the output unnoticed, as without recovery pieces.
  Restore();
  Damage("DATA.002", kPieceHeaderSize + 7);
  c = CombineSet(sim_, "B:\\DATA.001", "-CBN");
  ASSERT_EQ(c.code, -1) << c.out;
  EXPECT_NE(Output(), source_);
  EXPECT_EQ(c.out.find("rebuilt"), std::string::npos);
}

// The running parity (removable media, and a source on removable media
// too) has one group: 255 pieces at most.
TEST_F(RebuildTest, TooManyPiecesForTheRecoveryPiecesAreRefusedBeforeWriting) {
  sim_.AddDrive('A', true);
  MakeSource(250 * 1024);
  sim_.AddDrive('B', true);
  Outcome d = DivideSet(sim_, 1, 6);
  EXPECT_EQ(d.code, 1);
  EXPECT_EQ(d.out,
            "Too many pieces for 6 recovery pieces: the set would need 250 data pieces, and data "
            "and recovery pieces together are at most 255.\n");
  EXPECT_TRUE(RebuildSim::Files(sim_.DriveDir('B')).empty());
  EXPECT_EQ(DivideSet(sim_, 1, 5).code, -1);
}

TEST_F(RebuildTest, FreeSpaceSizingStopsBeforeThePieceOverTheLimit) {
  sim_.AddDrive('A', true);  // the running parity: one group
  MakeSource(400 * 1024);
  sim_.AddDrive('B', true);
  // 15 KB free less one, less the largest table's room (12 KB): 2 KB pieces.
  sim_.SetFreeBytes('B', {15 * 1024});
  Outcome d = DivideSet(sim_, 0, 99);
  EXPECT_EQ(d.code, 1);
  EXPECT_NE(d.out.find("\nToo many pieces for 99 recovery pieces: data and recovery pieces "
                       "together are at most 255.  'B:\\DATA.157'\n"),
            std::string::npos)
      << d.out.substr(d.out.size() > 300 ? d.out.size() - 300 : 0);
  EXPECT_EQ(RebuildSim::Files(sim_.DriveDir('B')).count("DATA.157"), 0u);
  EXPECT_EQ(RebuildSim::Files(sim_.DriveDir('B')).count("DATA.156"), 1u);
}

TEST_F(RebuildTest, RemovableMediaOfFreeSpaceSizingWithOneMediumLost) {
  MakeSource(50 * 1024 + 321);
  sim_.AddDrive('B', true);
  sim_.capacity = 33 * 1024;  // 20 KB pieces: one KB for the header, 12 for the table
  // Each full medium: a fresh one after Return.
  for (int i = 0; i < 8; ++i) sim_.AddKey('\r', [this] { sim_.Eject(); });
  Outcome d = DivideSet(sim_, 0, 1);
  ASSERT_EQ(d.code, -1) << d.out;
  sim_.Eject();
  while (sim_.KeysLeft() > 0) sim_.ReadKeyCode();
  // (Keys left over ejected empty drives.)
  while (!sim_.media.empty() && sim_.media.back().empty()) sim_.media.pop_back();
  ASSERT_GE(sim_.media.size(), 3u);
  // The pieces differ in size; the recovery piece, as long as the longest,
  // needed a medium of its own.
  ASSERT_EQ(sim_.media.back().count("DATA.R01"), 1u);
  const size_t count = sim_.media.size();
  // Combine with medium 2 lost: Space at its prompt, Return for the others.
  sim_.Insert(0);
  sim_.AddKey(' ');
  for (size_t m = 2; m < count; ++m) sim_.AddKey('\r', [this, m] { sim_.Insert(m); });
  Outcome c = CombineSet(sim_, "B:\\DATA.001");
  ASSERT_EQ(c.code, -1) << c.out;
  EXPECT_EQ(Output(), source_);
  EXPECT_NE(c.out.find("Piece rebuilt from the recovery pieces. 'B:\\DATA.002'"), std::string::npos)
      << c.out;
}

// On removable media the pieces read after a lost one, before the table is
// known, wait in a work file in the temporary folder: its failure is named
// as the temporary folder's, never as one writing the combined file, exit 1
// and no output left under its name.
TEST_F(RebuildTest, AFailingWorkFileOfTheRebuildIsNamedAsTheTemporaryFolders) {
  MakeSource(50 * 1024 + 321);
  sim_.AddDrive('B', true);
  sim_.capacity = 33 * 1024;  // 20 KB pieces: one KB for the header, 12 for the table
  for (int i = 0; i < 8; ++i) sim_.AddKey('\r', [this] { sim_.Eject(); });
  ASSERT_EQ(DivideSet(sim_, 0, 1).code, -1);
  sim_.Eject();
  while (sim_.KeysLeft() > 0) sim_.ReadKeyCode();
  while (!sim_.media.empty() && sim_.media.back().empty()) sim_.media.pop_back();
  const size_t count = sim_.media.size();
  ASSERT_GE(count, 3u);
  struct Row {
    const char* what;
    bool none, writes, reads;
    const char* line;
  };
  const Row rows[] = {
      {"none to be had", true, false, false,
       "\nNo work file for the rebuild could be made in the temporary folder.\n"},
      {"full", false, true, false,
       "\nFailure on the rebuild's work file in the temporary folder (full?).\n"},
      {"unreadable", false, false, true,
       "\nFailure on the rebuild's work file in the temporary folder (full?).\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sim_.no_scratch = row.none;
    sim_.scratch_writes_fail = row.writes;
    sim_.scratch_reads_fail = row.reads;
    sim_.scratch = 0;
    // Medium 2 lost: Space at its prompt, Return for the others.
    sim_.Insert(0);
    sim_.AddKey(' ');
    for (size_t m = 2; m < count; ++m) sim_.AddKey('\r', [this, m] { sim_.Insert(m); });
    const Outcome c = CombineSet(sim_, "B:\\DATA.001");
    while (sim_.KeysLeft() > 0) sim_.ReadKeyCode();
    EXPECT_EQ(c.code, 1) << c.out;
    EXPECT_NE(c.out.find(row.line), std::string::npos) << c.out;
    EXPECT_EQ(c.out.find("Failure on writing combined file."), std::string::npos) << c.out;
    EXPECT_FALSE(OutputExists());
  }
  sim_.no_scratch = sim_.scratch_writes_fail = sim_.scratch_reads_fail = false;
}

// A removable folder that was a mount point must be one again after the
// recovery set's prompt before the next piece is looked for there.
TEST_F(RebuildTest, EmptyMountPointAtTheRecoveryPromptIsNamedAndAskedAgain) {
  MakeSource(10 * 1024 + 77);
  ASSERT_EQ(DivideSet(sim_, 4, 1).code, -1);
  sim_.AddDrive('B', /*removable=*/true);
  sim_.SetMountPoint('B', true);
  const std::string second = SimPlatform::ReadFile(B("DATA.002"));
  Lose("DATA.002");
  sim_test::AddPulledAndRemountedKeys(sim_, 'B', B("DATA.002"), second);
  Outcome c = CombineSet(sim_, "B:\\DATA.001");
  ASSERT_EQ(c.code, -1) << c.out;
  const std::string prompt =
      "Change media .            \n"
      "Restart[Return]  Skip, rebuild it[Space]  Abort[Esc]\n";
  EXPECT_NE(c.out.find(prompt + "No medium mounted at 'B:\\'.\n" + prompt), std::string::npos)
      << c.out;
  EXPECT_EQ(c.out.find("belong"), std::string::npos) << c.out;
  EXPECT_EQ(c.out.find("rebuilt"), std::string::npos) << c.out;
  EXPECT_EQ(Output(), source_);
  EXPECT_EQ(sim_.KeysLeft(), 0u);
}

// A damaged header of the first piece, or of the recovery piece the set
// starts from, is outvoted by the other pieces: the set's header is the one
// two pieces share, and the piece that disagrees is rebuilt.
TEST_F(RebuildTest, ADamagedReferenceHeaderIsOutvotedByTheOtherPieces) {
  MakeSource(7 * 2048 + 999);
  ASSERT_EQ(DivideSet(sim_, 2, 2).code, -1);
  Keep();
  constexpr size_t kFlags = 0x33E;  // the extension record's flags
  struct Case {
    const char* lose;  // or ""
    const char* damage;
    size_t at;
    const char* start;
    const char* line;  // expected, or ""
  };
  const Case cases[] = {
      {"", "DATA.001", kHeaderAttributesOffset, "B:\\DATA.001",
       "Combining source file does not belong to the set. 'B:\\DATA.001'\n"},
      {"", "DATA.001", 0x10, "B:\\DATA.001",
       "Piece rebuilt from the recovery pieces. 'B:\\DATA.001'"},
      {"", "DATA.001", kHeaderNameOffset, "B:\\DATA.001",
       "Piece rebuilt from the recovery pieces. 'B:\\DATA.001'"},
      {"", "DATA.001", 0x200, "B:\\DATA.001",
       "Piece rebuilt from the recovery pieces. 'B:\\DATA.001'"},
      {"", "DATA.001", kFlags, "B:\\DATA.001",
       "Piece rebuilt from the recovery pieces. 'B:\\DATA.001'"},
      {"", "DATA.001", kHeaderAttributesOffset, "B:\\DATA.R01",
       "Piece rebuilt from the recovery pieces. 'B:\\DATA.001'"},
      {"DATA.004", "DATA.001", kFlags, "B:\\DATA.001",
       "Piece rebuilt from the recovery pieces. 'B:\\DATA.004'"},
      {"DATA.001", "DATA.R01", kHeaderVersionOffset, "B:\\DATA.001",
       "Recovery piece does not belong to the set. 'B:\\DATA.R01'\n"},
      {"DATA.001", "DATA.R01", kHeaderDivideTimeOffset, "B:\\DATA.R01",
       "Recovery piece does not belong to the set. 'B:\\DATA.R01'\n"},
      // A named R01 that is no recovery piece any more gives no values.
      {"DATA.001", "DATA.R01", kFlags, "B:\\DATA.R01",
       "Recovery piece does not belong to the set. 'B:\\DATA.R01'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.damage) + " at " + std::to_string(c.at) + ", lost " + c.lose +
                 ", from " + c.start);
    Restore();
    if (c.lose[0] != '\0') Lose(c.lose);
    Damage(c.damage, c.at);
    Outcome out = CombineSet(sim_, c.start);
    ASSERT_EQ(out.code, -1) << out.out;
    EXPECT_EQ(Output(), source_);
    EXPECT_NE(out.out.find(c.line), std::string::npos) << out.out;
    EXPECT_EQ(out.out.find("does not belong to the set. 'B:\\DATA.002'"), std::string::npos)
        << out.out;
  }
}

TEST_F(RebuildTest, ARecordOffInTheFirstPieceStillCountsItsLoss) {
  MakeSource(10 * 1024);
  ASSERT_EQ(DivideSet(sim_, 4, 1).code, -1);
  Damage("DATA.001", 0x33E);
  Lose("DATA.002");
  Outcome c = CombineSet(sim_, "B:\\DATA.001");
  ExpectFailedAsTooManyLost(c);
  EXPECT_FALSE(OutputExists());
}

TEST_F(RebuildTest, ARejectedRecoveryPieceIsSaidSoAndNotCalledMissing) {
  MakeSource(10 * 1024);
  // N = 1: R01's table damaged and a data piece lost are one too many.
  ASSERT_EQ(DivideSet(sim_, 4, 1).code, -1);
  Lose("DATA.002");
  Damage("DATA.R01", kPieceHeaderSize + 6);
  Outcome c = CombineSet(sim_, "B:\\DATA.001");
  ExpectFailedAsTooManyLost(c);
  EXPECT_NE(c.out.find("Recovery piece does not belong to the set. 'B:\\DATA.R01'\n"),
            std::string::npos)
      << c.out;
  EXPECT_EQ(c.out.find("There is no combining source file. 'B:\\DATA.R01'"), std::string::npos)
      << c.out;
}

TEST_F(RebuildTest, ARejectedOrDamagedRecoveryPieceGivesWayToTheNext) {
  MakeSource(10 * 1024 + 77);
  ASSERT_EQ(DivideSet(sim_, 4, 2).code, -1);
  Keep();
  const size_t r01 = pristine_.at("DATA.R01").size();
  struct Case {
    size_t at;  // where R01 is damaged; 0: cut short by 100 bytes
    const char* line;
  };
  const Case cases[] = {
      {kHeaderDivideTimeOffset, "Recovery piece does not belong to the set. 'B:\\DATA.R01'\n"},
      {kPieceHeaderSize + 2, "Recovery piece does not belong to the set. 'B:\\DATA.R01'\n"},
      {r01 - 1, "Recovery piece's data is damaged (CRC-32 differs). Recovery piece R01\n"},
      {0, "Recovery piece's data is damaged (CRC-32 differs). Recovery piece R01\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.at);
    Restore();
    Lose("DATA.002");
    if (k.at != 0) {
      Damage("DATA.R01", k.at);
    } else {
      SimPlatform::WriteFile(B("DATA.R01"), pristine_.at("DATA.R01").substr(0, r01 - 100));
    }
    Outcome c = CombineSet(sim_, "B:\\DATA.001");
    ASSERT_EQ(c.code, -1) << c.out;
    EXPECT_EQ(Output(), source_);
    const size_t at = c.out.find(k.line);
    EXPECT_NE(at, std::string::npos) << c.out;
    EXPECT_EQ(c.out.find(k.line, at + 1), std::string::npos) << c.out;
    EXPECT_EQ(c.out.find("There is no combining source file. 'B:\\DATA.R01'"), std::string::npos)
        << c.out;
  }
}

TEST_F(RebuildTest, FirstPieceAndEveryRecoveryPieceLostSaysHowMany) {
  MakeSource(10 * 1024);
  ASSERT_EQ(DivideSet(sim_, 4, 2).code, -1);
  Lose("DATA.001");
  Lose("DATA.R01");
  Lose("DATA.R02");
  Outcome c = CombineSet(sim_, "B:\\DATA.001");
  EXPECT_EQ(c.code, 1) << c.out;
  EXPECT_NE(c.out.find("No combining source file.  'B:\\DATA.001'\t\t\t\t\nToo many pieces lost: 3 "
                       "of the set's pieces are lost or damaged, and it has 2 recovery pieces.\n"
                       "Abort combining.    \n"),
            std::string::npos)
      << c.out;
  EXPECT_FALSE(OutputExists());
}

TEST_F(RebuildTest, TheBarMeasuresEachPieceWithoutTheTable) {
  MakeSource(10 * 1024 + 77);
  ASSERT_EQ(DivideSet(sim_, 4, 1).code, -1);
  Lose("DATA.R01");
  Outcome c = CombineSet(sim_, "B:\\DATA.001", "-C");
  ASSERT_EQ(c.code, -1) << c.out;
  EXPECT_EQ(Output(), source_);
  EXPECT_NE(c.out.find("         0/      4096   *\n      4096/     10317   "), std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("         0/      2125   *\n      8192/     10317   "), std::string::npos)
      << c.out;
}

// With recovery pieces a fixed piece size above the shard cap gives more
// pieces than the size alone: they are counted before anything is written.
TEST_F(RebuildTest, FixedSizeCountsPiecesAtTheShardCap) {
  sim_.AddDrive('A', true);  // the running parity: one group, refused before writing
  const uint64_t size = 254ULL * kMaxPieceKb * 1024;
  {
    std::FILE* f = std::fopen((sim_.DriveDir('A') + "/DATA.BIN").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_EQ(truncate((sim_.DriveDir('A') + "/DATA.BIN").c_str(), static_cast<off_t>(size)), 0);
  sim_.AddDrive('B', true);
  sim_.SetFreeBytes('B', {1 << 20});
  Outcome d = DivideSet(sim_, kMaxPieceKb, 1);
  std::remove((sim_.DriveDir('A') + "/DATA.BIN").c_str());
  EXPECT_EQ(d.code, 1);
  EXPECT_EQ(d.out,
            "Too many pieces for 1 recovery pieces: the set would need 255 data pieces, and data "
            "and recovery pieces together are at most 255.\n");
  EXPECT_TRUE(RebuildSim::Files(sim_.DriveDir('B')).empty());
}

// Divides over removable media of 24 KB, sized by free space, with n
// recovery pieces; the media go onto the shelf.
Outcome DivideOverMedia(RebuildSim& sim, int n) {
  sim.AddDrive('B', true);
  sim.capacity = 33 * 1024;  // 20 KB pieces: one KB for the header, 12 for the table
  for (int i = 0; i < 12; ++i) sim.AddKey('\r', [&sim] { sim.Eject(); });
  Outcome d = DivideSet(sim, 0, n);
  sim.Eject();
  while (sim.KeysLeft() > 0) sim.ReadKeyCode();
  while (!sim.media.empty() && sim.media.back().empty()) sim.media.pop_back();
  return d;
}

// Combines from the first medium with the pieces in `skip` skipped (Space
// at their prompts); every other prompt gets the medium of the piece it
// names, or Esc when none holds it. The names asked for go into asked.
Outcome CombineOverMedia(RebuildSim& sim, std::set<std::string> skip,
                         std::vector<std::string>* asked) {
  sim.Insert(0);
  int prompts = 0;
  sim.answer = [&sim, skip, asked, prompts]() mutable -> int {
    const std::string tag = "There is no combining source file. 'B:\\";
    const std::string& out = sim.Output();
    const size_t at = out.rfind(tag);
    if (at == std::string::npos || ++prompts > 20) return 0x1B;
    const size_t from = at + tag.size();
    const std::string name = out.substr(from, out.find('\'', from) - from);
    asked->push_back(name);
    if (skip.erase(name) != 0) return ' ';
    for (size_t m = 0; m < sim.media.size(); ++m) {
      if (sim.media[m].count(name) != 0) {
        sim.Insert(m);
        return '\r';
      }
    }
    return 0x1B;
  };
  Outcome c = CombineSet(sim, "B:\\DATA.001");
  sim.answer = nullptr;
  return c;
}

TEST_F(RebuildTest, RemovableMediaSkippingOneRecoveryPieceAsksForTheNext) {
  MakeSource(50 * 1024 + 321);
  ASSERT_EQ(DivideOverMedia(sim_, 2).code, -1);
  std::vector<std::string> asked;
  Outcome c = CombineOverMedia(sim_, {"DATA.002", "DATA.R01"}, &asked);
  ASSERT_EQ(c.code, -1) << c.out;
  EXPECT_EQ(Output(), source_);
  EXPECT_NE(c.out.find("Piece rebuilt from the recovery pieces. 'B:\\DATA.002'"), std::string::npos)
      << c.out;
  EXPECT_NE(std::find(asked.begin(), asked.end(), "DATA.R02"), asked.end());
}

TEST_F(RebuildTest, RemovableMediaWithTheLastPieceLostLearnTheEndFromTheTable) {
  MakeSource(50 * 1024 + 321);
  ASSERT_EQ(DivideOverMedia(sim_, 1).code, -1);
  std::string last;
  for (const auto& m : sim_.media) {
    for (const auto& f : m) {
      if (f.first.rfind("DATA.0", 0) == 0 && f.first > last) last = f.first;
    }
  }
  ASSERT_GE(last, std::string("DATA.003"));
  std::vector<std::string> asked;
  Outcome c = CombineOverMedia(sim_, {last}, &asked);
  ASSERT_EQ(c.code, -1) << c.out;
  EXPECT_EQ(Output(), source_);
  EXPECT_NE(c.out.find("Piece rebuilt from the recovery pieces. 'B:\\" + last + "'"),
            std::string::npos)
      << c.out;
  // Never a piece past the set's end.
  for (const std::string& name : asked) {
    EXPECT_TRUE(name <= last || name.rfind("DATA.R", 0) == 0) << name;
  }
}

// A set named for DOS (BASE.EXE, BASE.002 ... BASE.R01) divided from
// source (A:\name) into B: in 4 KB pieces with one recovery piece.
void DivideDosSet(RebuildSim& sim, const char* source) {
  JobRecords r;
  const char* argv[] = {"karv", source, "B:\\", "-B"};
  RunToExit([&] { ParseCommandLine(4, argv, r.settings, r.paths, r.extras); });
  r.extras.dos_names = true;
  DeriveBaseName(r.paths, r.extras);
  NextPieceName(r.paths, PieceFolder::kTarget);
  r.settings.fixed_piece_size = true;
  r.settings.divide_size = 4;
  r.extras.recovery = 1;
  const Job job = r.On(sim);
  ASSERT_EQ(DivideToExit(job), -1);
}

// Started from DATA.R01 on a medium without DATA.EXE: the prompt for piece
// 1 takes DATA.EXE once its medium is in, and nothing is rebuilt.
TEST_F(RebuildTest, ADosSetStartedFromItsRecoveryPieceTakesTheExeMediumAtThePrompt) {
  MakeSource(10 * 1024 + 77);
  DivideDosSet(sim_, "A:\\DATA.BIN");
  ASSERT_EQ(RebuildSim::Files(sim_.DriveDir('B')).count("DATA.EXE"), 1u);
  sim_.AddDrive('B', true);
  auto all = RebuildSim::Files(sim_.DriveDir('B'));
  for (int run = 0; run < 2; ++run) {
    sim_.media.clear();
    sim_.media.push_back(all);
    sim_.media[0].erase("DATA.EXE");
    sim_.media.push_back({{"DATA.EXE", all["DATA.EXE"]}});
    sim_.Insert(0);
    std::vector<std::string> asked;
    sim_.answer = [this, &asked]() -> int {
      const std::string tag = "There is no combining source file. 'B:\\";
      const std::string& out = sim_.Output();
      const size_t at = out.rfind(tag);
      if (at == std::string::npos || asked.size() > 10) return 0x1B;
      const size_t from = at + tag.size();
      asked.push_back(out.substr(from, out.find('\'', from) - from));
      // The medium of piece 1, whatever name the prompt gave it.
      sim_.Insert(asked.back() == "DATA.002" ? 0 : 1);
      return '\r';
    };
    if (run == 0) {
      Outcome c = CombineSet(sim_, "B:\\DATA.R01");
      sim_.answer = nullptr;
      ASSERT_EQ(c.code, -1) << c.out;
      EXPECT_EQ(Output(), source_);
      EXPECT_EQ(c.out.find("rebuilt"), std::string::npos) << c.out;
    } else {
      JobRecords r;
      sim_.TakeOutput();
      const Job job = r.On(sim_);
      int result = -2;
      const int code = RunToExit([&] { result = TestPieceSet(job, "B:\\DATA.R01"); });
      sim_.answer = nullptr;
      const std::string out = sim_.TakeOutput();
      EXPECT_EQ(code, -1) << out;
      EXPECT_EQ(result, 0) << out;
      EXPECT_NE(out.find("B:\\DATA.EXE  piece 1  4096 bytes  ok\n"), std::string::npos) << out;
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "DATA.001");
  }
}

// On a fixed drive with the first piece of a long-named file's DOS set
// lost, every line names it as the set does.
TEST_F(RebuildTest, ALostExeOfADosSetIsNamedAsTheSetNamesIt) {
  source_ = PatternBytes(10 * 1024 + 77, 5);
  SimPlatform::WriteFile(sim_.DriveDir('A') + "/holiday video.mp4", source_);
  DivideDosSet(sim_, "A:\\holiday video.mp4");
  std::string exe;
  for (const auto& f : RebuildSim::Files(sim_.DriveDir('B'))) {
    if (f.first.size() > 4 && f.first.compare(f.first.size() - 4, 4, ".EXE") == 0) exe = f.first;
  }
  ASSERT_FALSE(exe.empty());
  const std::string base = exe.substr(0, exe.size() - 4);
  Lose(exe);
  const std::string r01 = "B:\\" + base + ".R01";
  const std::string named = "B:\\" + exe;
  Outcome c = CombineSet(sim_, r01.c_str());
  ASSERT_EQ(c.code, -1) << c.out;
  EXPECT_EQ(SimPlatform::ReadFile(sim_.DriveDir('A') + "/OUT/holiday video.mp4"), source_);
  EXPECT_NE(c.out.find("Piece rebuilt from the recovery pieces. '" + named + "'"),
            std::string::npos)
      << c.out;
  EXPECT_EQ(c.out.find(".001"), std::string::npos) << c.out;
  for (int list = 0; list < 2; ++list) {
    JobRecords r;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    int result = -2;
    RunToExit(
        [&] { result = list ? ListPieceSet(job, r01.c_str()) : TestPieceSet(job, r01.c_str()); });
    const std::string out = sim_.TakeOutput();
    EXPECT_EQ(result, list ? 0 : 2) << out;
    EXPECT_NE(out.find(named), std::string::npos) << out;
    EXPECT_EQ(out.find(".001"), std::string::npos) << out;
  }
}

// A set of 999 pieces with 2 recovery pieces per group: 4 groups of about
// 250 (piece p in group (p - 1) mod 4), recovery pieces R01 to R08, R01
// and R02 for the group of pieces 1, 5, 9, ...
class LongSetTest : public RebuildTest {
 protected:
  void SetUp() override {
    RebuildTest::SetUp();
    MakeSource(999 * 1024 - 300);
    const Outcome d = DivideSet(sim_, 1, 2);
    ASSERT_EQ(d.code, -1) << d.out.substr(d.out.size() > 400 ? d.out.size() - 400 : 0);
    Keep();
  }
  static std::string Piece(int p) {
    char s[16];
    std::snprintf(s, sizeof s, "DATA.%03d", p);
    return s;
  }
};

TEST_F(LongSetTest, DivideWritesTwoRecoveryPiecesForEachOfFourGroups) {
  const auto files = RebuildSim::Files(sim_.DriveDir('B'));
  EXPECT_EQ(files.size(), 999u + 8);
  EXPECT_EQ(files.count("DATA.R09"), 0u);
  for (int q = 1; q <= 8; ++q) {
    char name[16];
    std::snprintf(name, sizeof name, "DATA.R%02d", q);
    ASSERT_EQ(files.count(name), 1u) << name;
    const std::string& piece = files.at(name);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(piece.data());
    EXPECT_EQ(GetHeaderPieceNumber(p), 1000 + q);
    RecoveryTable t;
    ASSERT_EQ(ReadRecoveryTable(p + kPieceHeaderSize, piece.size() - kPieceHeaderSize, &t),
              RecoveryStatus::kOk)
        << name;
    EXPECT_EQ(t.groups, 4);
    EXPECT_EQ(t.group, (q - 1) / 2);
    EXPECT_EQ(t.number, (q - 1) % 2 + 1);
    EXPECT_EQ(t.data_pieces, 999);
    EXPECT_EQ(t.shard_length, 1024u);
    EXPECT_EQ(t.lengths[998], 1024u - 300);
    EXPECT_EQ(piece.size(), RecoveryPieceFileSize(t));
    EXPECT_EQ(t.parity_crc, Crc32Update(0, p + RecoveryParityOffset(t), t.shard_length));
    EXPECT_EQ(CheckRecoveryHeader(p, t), RecoveryStatus::kOk);
  }
  // Every data piece is as a plain set's: numbered 1 to 998 and 999.
  EXPECT_EQ(GetHeaderPieceNumber(reinterpret_cast<const uint8_t*>(files.at("DATA.999").data())),
            999);
}

TEST_F(LongSetTest, LossesWithinEachGroupsMarginAreRebuilt) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {Piece(1), Piece(5)},      // two of group 1
      {Piece(996), Piece(4)},    // two of group 4, the last group
      {Piece(999), "DATA.R05"},  // the last piece and a recovery piece of its group
      {"DATA.R01", "DATA.R02", Piece(2), Piece(6)},  // groups 1 and 2: 2 each
      {Piece(1), Piece(9), Piece(2), "DATA.R04", Piece(3), Piece(7), Piece(4), Piece(8)},
  };
  for (const auto& lost : cases) {
    Restore();
    std::string what;
    for (const std::string& name : lost) {
      Lose(name);
      what += name + " ";
    }
    const Outcome c = CombineSet(sim_, "B:\\DATA.001");
    EXPECT_EQ(c.code, -1) << what << c.out.substr(c.out.size() > 600 ? c.out.size() - 600 : 0);
    EXPECT_EQ(Output() == source_, true) << what;
    int data_lost = 0;
    for (const std::string& name : lost) data_lost += name.find(".R") == std::string::npos;
    if (data_lost > 0) {
      EXPECT_NE(c.out.find("Rebuilding " + std::to_string(data_lost) + " lost piece"),
                std::string::npos)
          << what;
    }
  }
}

TEST_F(LongSetTest, AThirdLossInOneGroupIsTooMany) {
  const std::vector<std::vector<std::string>> cases = {
      {Piece(1), Piece(5), Piece(9)},
      {Piece(2), "DATA.R03", "DATA.R04"},
      {Piece(1), Piece(5), Piece(2), Piece(6), Piece(3), Piece(7), Piece(11)},
  };
  for (const auto& lost : cases) {
    Restore();
    for (const std::string& name : lost) Lose(name);
    const Outcome c = CombineSet(sim_, "B:\\DATA.001");
    EXPECT_EQ(c.code, 1) << c.out;
    EXPECT_NE(c.out.find("Too many pieces lost: 3 pieces of one group are lost or damaged, and "
                         "each group has 2 recovery pieces.\nAbort combining.    \n"),
              std::string::npos)
        << c.out.substr(c.out.size() > 600 ? c.out.size() - 600 : 0);
    EXPECT_FALSE(OutputExists());
  }
  // Damaged, not only gone: exit 3 as for any set.
  Restore();
  Lose(Piece(1));
  Lose(Piece(5));
  Damage(Piece(9), kPieceHeaderSize + 10);
  const Outcome c = CombineSet(sim_, "B:\\DATA.001");
  EXPECT_EQ(c.code, 3) << c.out;
  EXPECT_NE(c.out.find("Failure on combinig!\n"), std::string::npos) << c.out;
}

// --test, --list and --repair of the long set: their result and output.
Outcome RunOnSet(RebuildSim& sim, const std::function<int(const Job&)>& command) {
  JobRecords r;
  sim.TakeOutput();
  const Job job = r.On(sim);
  int result = -2;
  const int code = RunToExit([&] { result = command(job); });
  const std::string out = sim.TakeOutput();
  EXPECT_EQ(code, -1) << out;
  return Outcome{result, out};
}

TEST_F(LongSetTest, TestSaysHowManyMoreLossesTheWorstGroupSurvives) {
  const std::string has = "and it has 8 recovery pieces, 2 for each of its 4 groups.\n";
  const struct {
    std::vector<std::string> lost;
    int code;
    std::string says;
  } cases[] = {
      {{},
       0,
       "Set intact: combine rebuilds 'DATA.BIN', 1022676 bytes; none of its pieces is lost or "
       "damaged, " +
           has + "It survives the loss of any 2 more pieces.\n"},
      // One loss in each of two groups: any one more is still within each.
      {{Piece(1), Piece(2)},
       2,
       "Set repairable: combine rebuilds 'DATA.BIN', 1022676 bytes; 2 of its pieces are lost or "
       "damaged, " +
           has + "It survives the loss of any 1 more piece.\n"},
      {{Piece(1), "DATA.R02"},
       2,
       "Set repairable: combine rebuilds 'DATA.BIN', 1022676 bytes; 2 of its pieces are lost or "
       "damaged, " +
           has + "It survives no further loss.\n"},
      // Two in every group: eight lost, and still the file.
      {{Piece(1), Piece(5), Piece(2), Piece(6), Piece(3), "DATA.R05", "DATA.R07", "DATA.R08"},
       2,
       "8 of its pieces are lost or damaged, " + has + "It survives no further loss.\n"},
      {{Piece(1), Piece(5), Piece(9)},
       1,
       "Set not intact: 3 missing; 3 of its pieces are lost or damaged, " + has},
  };
  for (const auto& c : cases) {
    Restore();
    for (const std::string& name : c.lost) Lose(name);
    const Outcome t =
        RunOnSet(sim_, [](const Job& job) { return TestPieceSet(job, "B:\\DATA.001"); });
    EXPECT_EQ(t.code, c.code) << t.out.substr(t.out.size() > 500 ? t.out.size() - 500 : 0);
    ASSERT_GE(t.out.size(), c.says.size());
    EXPECT_EQ(t.out.substr(t.out.size() - c.says.size()), c.says)
        << t.out.substr(t.out.size() > 500 ? t.out.size() - 500 : 0);
  }
  // Recovery pieces past R99's place are named and numbered by their index.
  Restore();
  const Outcome t =
      RunOnSet(sim_, [](const Job& job) { return TestPieceSet(job, "B:\\DATA.001"); });
  EXPECT_NE(t.out.find("B:\\DATA.R08  piece R08  "), std::string::npos) << t.out.substr(0, 300);
}

TEST_F(LongSetTest, ListCountsEveryGroupsRecoveryPieces) {
  Lose("DATA.R07");
  const Outcome l =
      RunOnSet(sim_, [](const Job& job) { return ListPieceSet(job, "B:\\DATA.001"); });
  EXPECT_EQ(l.code, 0) << l.out;
  EXPECT_NE(l.out.find("999 pieces found, 1022676 of the file's 1022676 bytes.\n"),
            std::string::npos)
      << l.out.substr(l.out.size() > 600 ? l.out.size() - 600 : 0);
  EXPECT_NE(l.out.find("7 of the set's 8 recovery pieces found.\n"), std::string::npos)
      << l.out.substr(l.out.size() > 600 ? l.out.size() - 600 : 0);
}

TEST_F(LongSetTest, RepairWritesBackTheLostPiecesOfEveryGroup) {
  const std::vector<std::string> lost = {Piece(3), Piece(7), Piece(998), "DATA.R04", "DATA.R08"};
  for (const std::string& name : lost) Lose(name);
  const Outcome r =
      RunOnSet(sim_, [](const Job& job) { return RepairPieceSet(job, "B:\\DATA.001"); });
  EXPECT_EQ(r.code, 0) << r.out.substr(r.out.size() > 800 ? r.out.size() - 800 : 0);
  for (const std::string& name : lost) {
    EXPECT_NE(r.out.find("Repaired 'B:\\" + name + "'.\n"), std::string::npos) << name;
  }
  const std::string tail =
      "Set repaired: 5 of its pieces are written again.\n"
      "It survives the loss of any 2 more pieces.\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // Byte for byte the pieces the divide wrote.
  const auto files = RebuildSim::Files(sim_.DriveDir('B'));
  EXPECT_EQ(files.size(), pristine_.size());
  for (const auto& f : pristine_) {
    ASSERT_EQ(files.count(f.first), 1u) << f.first;
    EXPECT_EQ(files.at(f.first) == f.second, true) << f.first;
  }
  const Outcome t =
      RunOnSet(sim_, [](const Job& job) { return TestPieceSet(job, "B:\\DATA.001"); });
  EXPECT_EQ(t.code, 0) << t.out.substr(t.out.size() > 400 ? t.out.size() - 400 : 0);
}

// With no recovery piece left there is no table: the groups follow from
// the data pieces and N, so the test counts every group's recovery pieces
// and the repair makes them all from the data pieces; with some groups'
// left, their table gives the rest. Either way the set is byte for byte
// the one the divide wrote.
TEST_F(LongSetTest, RepairWritesEveryGroupsRecoveryPiecesWithOrWithoutATable) {
  const struct {
    const char* what;
    std::vector<int> lost;  // recovery pieces' indexes
    const char* says;       // the test's verdict
  } cases[] = {
      {"none left",
       {1, 2, 3, 4, 5, 6, 7, 8},
       "8 of its pieces are lost or damaged, and it has 8 recovery pieces, 2 for each of its 4 "
       "groups.\nIt survives no further loss.\n"},
      {"the first group's left",
       {3, 4, 5, 6, 7, 8},
       "6 of its pieces are lost or damaged, and it has 8 recovery pieces, 2 for each of its 4 "
       "groups.\nIt survives no further loss.\n"},
      {"one of the last group's left",
       {1, 2, 3, 4, 5, 6, 7},
       "7 of its pieces are lost or damaged, and it has 8 recovery pieces, 2 for each of its 4 "
       "groups.\nIt survives no further loss.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    for (const int q : c.lost) Lose("DATA.R0" + std::to_string(q));
    SetReport report;
    const Outcome t = RunOnSet(
        sim_, [&report](const Job& job) { return TestPieceSet(job, "B:\\DATA.001", &report); });
    EXPECT_EQ(t.code, 2) << t.out.substr(t.out.size() > 500 ? t.out.size() - 500 : 0);
    const std::string says = c.says;
    ASSERT_GE(t.out.size(), says.size());
    EXPECT_EQ(t.out.substr(t.out.size() - says.size()), says)
        << t.out.substr(t.out.size() > 500 ? t.out.size() - 500 : 0);
    EXPECT_EQ(report.recovery_groups, 4);
    EXPECT_EQ(report.recovery_pieces.size(), 8u);

    const Outcome r =
        RunOnSet(sim_, [](const Job& job) { return RepairPieceSet(job, "B:\\DATA.001"); });
    EXPECT_EQ(r.code, 0) << r.out.substr(r.out.size() > 800 ? r.out.size() - 800 : 0);
    for (const int q : c.lost) {
      const std::string line = "Repaired 'B:\\DATA.R0" + std::to_string(q) + "'.\n";
      EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    const std::string tail = "Set repaired: " + std::to_string(c.lost.size()) +
                             " of its pieces are written again.\n"
                             "It survives the loss of any 2 more pieces.\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    const auto files = RebuildSim::Files(sim_.DriveDir('B'));
    EXPECT_EQ(files.size(), pristine_.size());
    for (const auto& f : pristine_) {
      ASSERT_EQ(files.count(f.first), 1u) << f.first;
      EXPECT_EQ(files.at(f.first) == f.second, true) << f.first;
    }
    const Outcome again =
        RunOnSet(sim_, [](const Job& job) { return TestPieceSet(job, "B:\\DATA.001"); });
    EXPECT_EQ(again.code, 0) << again.out.substr(again.out.size() > 400 ? again.out.size() - 400
                                                                        : 0);
  }
}

// Divides as DivideSet does, with --exec=command when not null.
Outcome DivideSetWithCommand(RebuildSim& sim, uint32_t kb, int n, const char* command) {
  JobRecords r;
  const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
  ParseCommandLine(4, argv, r.settings, r.paths);
  r.settings.fixed_piece_size = true;
  r.settings.divide_size = kb;
  r.extras.recovery = n;
  r.extras.exec = command;
  sim.TakeOutput();
  const Job job = r.On(sim);
  int code = DivideToExit(job);
  return Outcome{code, sim.TakeOutput()};
}

// A long set's divide stopped after its data pieces (a command failing on
// the last) leaves no recovery piece: the repair writes all of them, and the
// set is the one a divide that finished wrote, byte for byte.
TEST_F(LongSetTest, RepairFinishesADivideStoppedBeforeItsRecoveryPieces) {
  for (const auto& f : RebuildSim::Files(sim_.DriveDir('B'))) std::remove(B(f.first).c_str());
  std::vector<CommandEnd> ends(999);
  ends.back().code = 4;
  sim_.SetCommandEnds(ends);
  const Outcome d = DivideSetWithCommand(sim_, 1, 2, "true");
  sim_.SetCommandEnds({});
  EXPECT_NE(d.code, -1) << d.out.substr(d.out.size() > 400 ? d.out.size() - 400 : 0);
  auto files = RebuildSim::Files(sim_.DriveDir('B'));
  ASSERT_EQ(files.size(), 999u);
  for (const auto& f : files) EXPECT_EQ(f.second == pristine_.at(f.first), true) << f.first;

  const Outcome r =
      RunOnSet(sim_, [](const Job& job) { return RepairPieceSet(job, "B:\\DATA.001"); });
  EXPECT_EQ(r.code, 0) << r.out.substr(r.out.size() > 800 ? r.out.size() - 800 : 0);
  const std::string tail =
      "Set repaired: 8 of its pieces are written again.\n"
      "It survives the loss of any 2 more pieces.\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  files = RebuildSim::Files(sim_.DriveDir('B'));
  EXPECT_EQ(files.size(), pristine_.size());
  for (const auto& f : pristine_) {
    ASSERT_EQ(files.count(f.first), 1u) << f.first;
    EXPECT_EQ(files.at(f.first) == f.second, true) << f.first;
  }
}

// Where the data pieces leave (removable media; a command for each, here
// one that takes every piece away) and the source stays, the parity is made
// from the source read back at the end: a long set gets its groups, the
// same bytes as onto a fixed drive, and survives a loss in each of two.
TEST_F(RebuildTest, WhereThePiecesLeaveALongSetGetsGroupsFromTheSource) {
  MakeSource(999 * 1024 - 300);
  ASSERT_EQ(DivideSet(sim_, 1, 2).code, -1);
  const auto fixed = RebuildSim::Files(sim_.DriveDir('B'));
  ASSERT_EQ(fixed.size(), 999u + 8);
  for (const bool removable : {true, false}) {
    SCOPED_TRACE(removable ? "removable target" : "--exec taking each piece away");
    for (const auto& f : RebuildSim::Files(sim_.DriveDir('B'))) std::remove(B(f.first).c_str());
    sim_.AddDrive('B', removable);
    const std::string away = sim_.DriveDir('A') + "/AWAY";
    mkdir(away.c_str(), 0755);
    if (!removable) {
      sim_.SetCommandAction([this, &away](const SimPlatform::CommandRun& run) {
        const std::string name = FileNameOf(run.Value("KARV_PIECE"));
        ASSERT_EQ(std::rename(B(name).c_str(), (away + "/" + name).c_str()), 0) << name;
      });
    }
    const Outcome d = removable ? DivideSet(sim_, 1, 2) : DivideSetWithCommand(sim_, 1, 2, "mv");
    ASSERT_EQ(d.code, -1) << d.out.substr(d.out.size() > 400 ? d.out.size() - 400 : 0);
    if (!removable) {
      EXPECT_TRUE(RebuildSim::Files(sim_.DriveDir('B')).empty());
      for (const auto& f : RebuildSim::Files(away)) {
        ASSERT_EQ(std::rename((away + "/" + f.first).c_str(), B(f.first).c_str()), 0);
      }
      sim_.SetCommandAction(nullptr);
    }
    // Tested and combined as a fixed drive's (no media prompt for the lost).
    sim_.AddDrive('B');
    const auto files = RebuildSim::Files(sim_.DriveDir('B'));
    ASSERT_EQ(files.size(), fixed.size());
    for (const auto& f : fixed) {
      ASSERT_EQ(files.count(f.first), 1u) << f.first;
      EXPECT_EQ(files.at(f.first) == f.second, true) << f.first;
    }
    JobRecords r;
    const Job job = r.On(sim_);
    sim_.TakeOutput();
    int verdict = -2;
    ASSERT_EQ(RunToExit([&] { verdict = TestPieceSet(job, "B:\\DATA.001"); }), -1);
    const std::string said = sim_.TakeOutput();
    EXPECT_EQ(verdict, 0) << said.substr(said.size() > 400 ? said.size() - 400 : 0);
    EXPECT_NE(said.find("It survives the loss of any 2 more pieces.\n"), std::string::npos);
    Keep();
    Lose("DATA.001");  // group 1
    Lose("DATA.002");  // group 2
    const Outcome c = CombineSet(sim_, "B:\\DATA.001");
    EXPECT_EQ(c.code, -1) << c.out.substr(c.out.size() > 400 ? c.out.size() - 400 : 0);
    EXPECT_EQ(Output() == source_, true);
    Restore();
  }
}

// A source that changed while it was divided gets no recovery piece: by its
// date (touched), or, its date put back, by its bytes' CRC against the
// pieces'. One line, exit 1.
TEST_F(RebuildTest, ASourceChangedDuringTheDivideGetsNoRecoveryPiece) {
  for (const bool removable : {false, true}) {
    for (const bool date_kept : {false, true}) {
      SCOPED_TRACE(removable ? "removable target" : "fixed target with --exec");
      SCOPED_TRACE(date_kept ? "bytes changed, the date put back" : "date changed");
      for (const auto& f : RebuildSim::Files(sim_.DriveDir('B'))) std::remove(B(f.first).c_str());
      sim_.AddDrive('B', removable);
      MakeSource(5 * 1024 + 17);
      const std::string path = sim_.DriveDir('A') + "/DATA.BIN";
      sim_.SetCommandAction([this, &path, date_kept](const SimPlatform::CommandRun& run) {
        if (std::string(run.Value("KARV_PIECE_NUMBER")) != "2") return;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        std::string bytes = source_;
        bytes[100] = static_cast<char>(bytes[100] ^ 1);  // within piece 1, written already
        SimPlatform::WriteFile(path, bytes);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (!date_kept) times[1].tv_sec += 5;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      });
      const Outcome d = DivideSetWithCommand(sim_, 1, 2, "change");
      sim_.SetCommandAction(nullptr);
      EXPECT_EQ(d.code, 1) << d.out;
      const std::string end =
          "\nSource file changed during the divide: the recovery pieces cannot be made.  "
          "'A:\\DATA.BIN'\n";
      ASSERT_GE(d.out.size(), end.size()) << d.out;
      EXPECT_EQ(d.out.substr(d.out.size() - end.size()), end) << d.out;
      const auto files = RebuildSim::Files(sim_.DriveDir('B'));
      EXPECT_EQ(files.size(), 6u);  // the data pieces only
      EXPECT_EQ(files.count("DATA.R01"), 0u);
    }
  }
}

// Sized by free space onto removable media, the parity from the source
// passes 255 pieces as well: the groups follow from the count at the end.
TEST_F(RebuildTest, FreeSpaceSizingFromTheSourceGoesPastTheLimitInGroups) {
  MakeSource(400 * 1024);
  sim_.AddDrive('B', true);
  sim_.SetFreeBytes('B', {15 * 1024});  // 2 KB pieces, as when the limit stopped the divide
  const Outcome d = DivideSet(sim_, 0, 99);
  ASSERT_EQ(d.code, -1) << d.out.substr(d.out.size() > 300 ? d.out.size() - 300 : 0);
  const auto files = RebuildSim::Files(sim_.DriveDir('B'));
  EXPECT_EQ(files.size(), 200u + 2 * 99);  // two groups of 100, 99 recovery pieces each
  ASSERT_EQ(files.count("DATA.S98"), 1u);
  EXPECT_EQ(files.count("DATA.S99"), 0u);
  RecoveryTable t;
  const std::string& last = files.at("DATA.S98");
  ASSERT_EQ(ReadRecoveryTable(reinterpret_cast<const uint8_t*>(last.data()) + kPieceHeaderSize,
                              last.size() - kPieceHeaderSize, &t),
            RecoveryStatus::kOk);
  EXPECT_EQ(t.groups, 2);
  EXPECT_EQ(t.data_pieces, 200);
  sim_.AddDrive('B');
  Keep();
  for (int p = 1; p <= 99; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "DATA.%03d", p * 2);  // 99 of group 2
    Lose(name);
  }
  const Outcome c = CombineSet(sim_, "B:\\DATA.001");
  EXPECT_EQ(c.code, -1) << c.out.substr(c.out.size() > 400 ? c.out.size() - 400 : 0);
  EXPECT_EQ(Output() == source_, true);
}

// Sized by free space onto removable media all of one size, a long set's
// data pieces leave the room of the largest table on each medium and take
// no piece on it: one piece a medium, then the recovery pieces of both
// groups fit the fresh media, and the set combines after losses in each.
TEST_F(RebuildTest, FreeSpaceSizingOfALongSetOntoSameSizeMediaEndsWithItsRecoveryPieces) {
  MakeSource(280 * 2048 - 100);
  sim_.AddDrive('B', true);
  sim_.capacity = 15 * 1024;  // 2 KB pieces: one KB for the header, 12 for the table
  for (int i = 0; i < 300; ++i) sim_.AddKey('\r', [this] { sim_.Eject(); });
  const Outcome d = DivideSet(sim_, 0, 2);
  ASSERT_EQ(d.code, -1) << d.out.substr(d.out.size() > 400 ? d.out.size() - 400 : 0);
  sim_.Eject();
  while (sim_.KeysLeft() > 0) sim_.ReadKeyCode();
  while (!sim_.media.empty() && sim_.media.back().empty()) sim_.media.pop_back();
  std::map<std::string, std::string> all;
  size_t data_media = 0;
  for (const auto& medium : sim_.media) {
    size_t data = 0;  // the last medium's room may take a recovery piece too
    for (const auto& f : medium) {
      all[f.first] = f.second;
      if (f.first.compare(5, 1, "R") != 0) ++data;
    }
    EXPECT_LE(data, 1u) << medium.begin()->first;
    if (data != 0) ++data_media;
  }
  EXPECT_EQ(data_media, 280u);
  EXPECT_EQ(all.size(), 280u + 4);
  EXPECT_EQ(all.at("DATA.001").size(), kPieceHeaderSize + 2048u);
  ASSERT_EQ(all.count("DATA.R04"), 1u);
  RecoveryTable t;
  const std::string& r04 = all.at("DATA.R04");
  ASSERT_EQ(ReadRecoveryTable(reinterpret_cast<const uint8_t*>(r04.data()) + kPieceHeaderSize,
                              r04.size() - kPieceHeaderSize, &t),
            RecoveryStatus::kOk);
  EXPECT_EQ(t.groups, 2);
  EXPECT_EQ(t.data_pieces, 280);
  // Every piece on one fixed drive; two lost of the first group, one of the second.
  sim_.capacity = 0;
  sim_.AddDrive('B');
  for (const auto& f : all) SimPlatform::WriteFile(B(f.first), f.second);
  for (const char* name : {"DATA.001", "DATA.003", "DATA.002"}) Lose(name);
  const Outcome c = CombineSet(sim_, "B:\\DATA.001");
  EXPECT_EQ(c.code, -1) << c.out.substr(c.out.size() > 400 ? c.out.size() - 400 : 0);
  EXPECT_EQ(Output() == source_, true);
}

}  // namespace
}  // namespace karv
