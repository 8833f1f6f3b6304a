// A combine cut short, resumed: the incomplete file is checked against the
// pieces' data CRCs, its whole pieces kept, and the combine goes on from the
// next; the file is the one an ordinary combine writes, its date and mode
// too. An incomplete file that does not check is refused and left.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_test_support.h"
#include "combine/resume_state.h"
#include "combine/safe_output.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"
#include "services/vodarn.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::PatternBytes;

// 10317 bytes in 4 KB pieces: DATA.001 and .002 of 4096 data bytes, .003 of 2125.
constexpr size_t kSourceSize = 10 * 1024 + 77;

class CombineResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.AddDrive('B');
    sim_.SetFreeBytes('A', {1ULL << 36});
    sim_.SetFreeBytes('B', {1ULL << 36});
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
    source_ = PatternBytes(kSourceSize, 9);
    const std::string src = sim_.DriveDir('A') + "/DATA.BIN";
    SimPlatform::WriteFile(src, source_);
    chmod(src.c_str(), 0640);
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    const Job job = r.On(sim_);
    ASSERT_EQ(DivideToExit(job), -1);
  }
  std::string Out() const { return sim_.DriveDir('A') + "/OUT/DATA.BIN"; }
  std::string Leftover(int i) const {
    char name[kTextMax + 16];
    LeftoverName("A:\\OUT\\DATA.BIN", i, name, sizeof name);
    std::string host = name;
    return sim_.DriveDir('A') + "/OUT/" + host.substr(host.rfind('\\') + 1);
  }
  struct Run {
    int code;
    std::string out;
  };
  Run Combine(bool resume, bool verify = false) {
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "A:\\OUT", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.resume = resume;
    r.extras.verify = verify;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    const int code = CombineAsEntry(job);
    return Run{code == -1 ? 0 : code, sim_.TakeOutput()};
  }
  size_t OutFiles() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(sim_.DriveDir('A') + "/OUT"),
                                             fs::directory_iterator()));
  }

  sim_test::BlockKeepingSim sim_;
  std::string source_;
};

TEST_F(CombineResumeTest, GoesOnAfterTheWholePiecesOfTheIncompleteFile) {
  ASSERT_EQ(Combine(false).code, 0);
  struct stat ordinary;
  ASSERT_EQ(stat(Out().c_str(), &ordinary), 0);
  fs::remove(Out());
  std::string zeroed = source_.substr(0, 8192);
  std::memset(&zeroed[5000], 0, 1000);  // written after the last flush, lost
  struct Row {
    const char* what;
    int name;  // 0: NAME.karv-partial; 1 on: a temporary name
    std::string left;
    const char* resumes;  // "" for a combine from the first piece
  };
  const Row rows[] = {
      {"cut inside .002", 0, source_.substr(0, 4096 + 3000),
       "Resuming after 'B:\\DATA.001' (1 piece kept).\n"},
      {"cut after .002", 0, source_.substr(0, 8192),
       "Resuming after 'B:\\DATA.002' (2 pieces kept).\n"},
      {".002 lost in part", 0, zeroed, "Resuming after 'B:\\DATA.001' (1 piece kept).\n"},
      {"whole, not yet named", 0, source_, "Resuming after 'B:\\DATA.003' (3 pieces kept).\n"},
      {"killed: under a temporary name", 1, source_.substr(0, 9000),
       "Resuming after 'B:\\DATA.002' (2 pieces kept).\n"},
      {"shorter than .001", 0, source_.substr(0, 100), ""},
      {"none", -1, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.name >= 0) SimPlatform::WriteFile(Leftover(row.name), row.left);
    const Run run = Combine(true);
    EXPECT_EQ(run.code, 0) << run.out;
    if (*row.resumes != '\0') {
      EXPECT_NE(run.out.find(row.resumes), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("Left by an earlier combine"), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out.find("Resuming"), std::string::npos) << run.out;
    }
    // The incomplete file went: the new output took its place.
    EXPECT_EQ(OutFiles(), 1u);
    EXPECT_NE(run.out.find("File[A:\\OUT\\DATA.BIN] is complited on combining."), std::string::npos)
        << run.out;
    ASSERT_TRUE(fs::exists(Out()));
    EXPECT_TRUE(SimPlatform::ReadFile(Out()) == source_);
    struct stat st;
    ASSERT_EQ(stat(Out().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, ordinary.st_mode);
    EXPECT_EQ(st.st_mtim.tv_sec, ordinary.st_mtim.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, ordinary.st_mtim.tv_nsec);
    fs::remove_all(sim_.DriveDir('A') + "/OUT");
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
  }
}

TEST_F(CombineResumeTest, AnIncompleteFileThatDoesNotCheckIsRefusedAndLeft) {
  const std::string left = "x" + source_.substr(1, 6000);
  SimPlatform::WriteFile(Leftover(0), left);
  const Run run = Combine(true);
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("Cannot resume: the incomplete file 'A:\\OUT\\DATA.BIN.karv-partial' "
                         "does not match the pieces; it is left as it is.\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(SimPlatform::ReadFile(Leftover(0)) == left);
  EXPECT_EQ(OutFiles(), 1u);
}

// The incomplete file is the output itself: the kept pieces are read once,
// by the check, and never written again; only the rest is written, and the
// unchecked tail is cut away first. With --verify the whole file reads back.
TEST_F(CombineResumeTest, TheKeptBytesAreReadOnceAndNeverWrittenAgain) {
  struct Row {
    const char* what;
    std::string left;
    uint64_t kept;
    bool verify;
  };
  std::string torn = source_.substr(0, 9000);
  std::memset(&torn[8500], 0xEE, 500);  // what followed the last flush, garbage
  const Row rows[] = {
      {"2 pieces and a torn tail", torn, 8192, false},
      {"1 piece", source_.substr(0, 4096), 4096, false},
      {"1 piece, read back", source_.substr(0, 5000), 4096, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SimPlatform::WriteFile(Leftover(0), row.left);
    sim_.ForgetTraffic();
    const Run run = Combine(true, row.verify);
    EXPECT_EQ(run.code, 0) << run.out;
    ASSERT_TRUE(fs::exists(Out()));
    EXPECT_TRUE(SimPlatform::ReadFile(Out()) == source_);
    EXPECT_EQ(OutFiles(), 1u);
    const SimPlatform::FileTraffic moved = sim_.TrafficOf(Out());
    EXPECT_EQ(moved.written, kSourceSize - row.kept);
    // The read-back reads the whole file once more, past the cache.
    EXPECT_EQ(moved.read, row.kept + (row.verify ? kSourceSize : 0));
    fs::remove_all(sim_.DriveDir('A') + "/OUT");
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
  }
}

// A resumed combine cut short again keeps the file it went on with, and a
// second resume goes on after all it holds by then; replacing an old file,
// the old one stays as it was until the end.
TEST_F(CombineResumeTest, AnInterruptedResumeIsResumedAgain) {
  const std::string shelf = sim_.Root() + "/shelf.003";
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "over an old file" : "a new file");
    if (replacing) SimPlatform::WriteFile(Out(), "old");
    SimPlatform::WriteFile(Leftover(1), source_.substr(0, 4096 + 100));
    fs::rename(sim_.DriveDir('B') + "/DATA.003", shelf);
    if (replacing) sim_.AddKeys("Y");
    const Run cut = Combine(true);
    EXPECT_EQ(cut.code, 1) << cut.out;
    EXPECT_NE(cut.out.find("Resuming after 'B:\\DATA.001' (1 piece kept).\n"), std::string::npos)
        << cut.out;
    EXPECT_NE(cut.out.find("Incomplete file kept: 'A:\\OUT\\DATA.BIN.karv-partial'"),
              std::string::npos)
        << cut.out;
    EXPECT_TRUE(SimPlatform::ReadFile(Leftover(0)) == source_.substr(0, 8192));
    EXPECT_FALSE(fs::exists(Leftover(1)));
    if (replacing) {
      EXPECT_EQ(SimPlatform::ReadFile(Out()), "old");
    }
    fs::rename(shelf, sim_.DriveDir('B') + "/DATA.003");
    if (replacing) sim_.AddKeys("Y");
    const Run again = Combine(true);
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("Resuming after 'B:\\DATA.002' (2 pieces kept).\n"), std::string::npos)
        << again.out;
    EXPECT_TRUE(SimPlatform::ReadFile(Out()) == source_);
    EXPECT_EQ(OutFiles(), 1u);
    fs::remove_all(sim_.DriveDir('A') + "/OUT");
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
  }
}

// Each file call of a resumed combine failed in turn: the run stops with a
// line, and the kept pieces are never lost (the file is left whole or kept
// short as NAME.karv-partial, or the output is whole), and a last resume
// ends with the file.
TEST_F(CombineResumeTest, AFailedCallNeverLosesTheKeptPieces) {
  const std::string kept = source_.substr(0, 8192);
  SimPlatform::WriteFile(Leftover(0), kept + "tail");
  int base = sim_.FileCalls();
  Combine(true);
  const int calls = sim_.FileCalls() - base;
  ASSERT_GT(calls, 10);
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    fs::remove_all(sim_.DriveDir('A') + "/OUT");
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
    SimPlatform::WriteFile(Leftover(0), kept + "tail");
    sim_.FailCall(sim_.FileCalls() + k);
    const Run run = Combine(true);
    sim_.FailCall(0);
    if (fs::exists(Out()) && SimPlatform::ReadFile(Out()) == source_) continue;
    ASSERT_TRUE(fs::exists(Leftover(0))) << sim_.FailedCall() << "\n" << run.out;
    const std::string left = SimPlatform::ReadFile(Leftover(0));
    EXPECT_EQ(left.compare(0, kept.size(), kept), 0) << sim_.FailedCall();
    const Run last = Combine(true);
    EXPECT_EQ(last.code, 0) << last.out;
    EXPECT_TRUE(SimPlatform::ReadFile(Out()) == source_) << sim_.FailedCall();
  }
}

// A set with recovery pieces is written by offsets: each data piece whose
// place in the incomplete file holds its bytes (the recovery table's length
// and CRC) is kept wherever it lies, the others written at their places, a
// lost one rebuilt from the kept ones and the recovery pieces. Only what was
// not kept is written; a file that holds none of it is refused and left.
TEST(CombineResumeRecovery, ThePiecesWholeAtTheirPlacesAreKept) {
  sim_test::BlockKeepingSim sim;
  sim.AddDrive('B');
  sim.SetFreeBytes('A', {1ULL << 36});
  sim.SetFreeBytes('B', {1ULL << 36});
  fs::create_directories(sim.DriveDir('A') + "/OUT");
  const std::string source = PatternBytes(kSourceSize, 13);
  SimPlatform::WriteFile(sim.DriveDir('A') + "/DATA.BIN", source);
  {
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    r.extras.recovery = 2;
    const Job job = r.On(sim);
    ASSERT_EQ(DivideToExit(job), -1);
  }
  const std::string out = sim.DriveDir('A') + "/OUT/DATA.BIN";
  const std::string partial = out + ".karv-partial";
  const std::string shelf = sim.Root() + "/DATA.001";
  std::string holes = source;
  std::memset(&holes[4096], 0, 4096);  // .002 never written
  std::string first_lost = source;
  std::memset(&first_lost[0], 0, 4096);  // .001 lost, to be rebuilt
  struct Row {
    const char* what;
    std::string left;
    bool lose_first;  // DATA.001 is gone: rebuilt from the rest
    int code;
    const char* line;
    uint64_t written;
  };
  const Row rows[] = {
      {".001 and .003 whole", holes, false, 0, "Resuming after 'B:\\DATA.003' (2 pieces kept).\n",
       4096},
      {".001 alone, cut inside .002", source.substr(0, 6000), false, 0,
       "Resuming after 'B:\\DATA.001' (1 piece kept).\n", kSourceSize - 4096},
      {".001 lost, .002 and .003 kept", first_lost, true, 0,
       "Resuming after 'B:\\DATA.003' (2 pieces kept).\n", 4096},
      {"none of it the set's", std::string(kSourceSize, 'x'), false, 1,
       "Cannot resume: the incomplete file 'A:\\OUT\\DATA.BIN.karv-partial' does not match the "
       "pieces; it is left as it is.\n",
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(sim.DriveDir('A') + "/OUT");
    fs::create_directories(sim.DriveDir('A') + "/OUT");
    SimPlatform::WriteFile(partial, row.left);
    if (row.lose_first) fs::rename(sim.DriveDir('B') + "/DATA.001", shelf);
    sim.ForgetTraffic();
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "A:\\OUT", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.resume = true;
    sim.TakeOutput();
    const Job job = r.On(sim);
    const int code = CombineAsEntry(job);
    const std::string said = sim.TakeOutput();
    if (row.lose_first) fs::rename(shelf, sim.DriveDir('B') + "/DATA.001");
    EXPECT_EQ(code == -1 ? 0 : code, row.code) << said;
    EXPECT_NE(said.find(row.line), std::string::npos) << said;
    if (row.code != 0) {
      EXPECT_TRUE(SimPlatform::ReadFile(partial) == row.left);
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_TRUE(fs::exists(out)) << said;
    EXPECT_TRUE(SimPlatform::ReadFile(out) == source);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(sim.TrafficOf(out).written, row.written);
  }
}

// Each file call of a resumed combine of a set with recovery pieces failed
// in turn: the kept pieces stay at their places in the file it leaves (or
// the file is whole), and a last resume ends with the file.
TEST(CombineResumeRecovery, AFailedCallNeverLosesTheKeptPieces) {
  sim_test::BlockKeepingSim sim;
  sim.AddDrive('B');
  sim.SetFreeBytes('A', {1ULL << 36});
  sim.SetFreeBytes('B', {1ULL << 36});
  const std::string source = PatternBytes(kSourceSize, 17);
  SimPlatform::WriteFile(sim.DriveDir('A') + "/DATA.BIN", source);
  {
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    r.extras.recovery = 2;
    const Job job = r.On(sim);
    ASSERT_EQ(DivideToExit(job), -1);
  }
  const std::string out = sim.DriveDir('A') + "/OUT/DATA.BIN";
  const std::string partial = out + ".karv-partial";
  std::string holes = source;
  std::memset(&holes[4096], 0, 4096);  // .001 and .003 whole
  const auto resume = [&] {
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "A:\\OUT", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.resume = true;
    const Job job = r.On(sim);
    const int code = CombineAsEntry(job);
    return code == -1 ? 0 : code;
  };
  const auto lay = [&] {
    fs::remove_all(sim.DriveDir('A') + "/OUT");
    fs::create_directories(sim.DriveDir('A') + "/OUT");
    SimPlatform::WriteFile(partial, holes);
  };
  lay();
  const int base = sim.FileCalls();
  ASSERT_EQ(resume(), 0);
  const int calls = sim.FileCalls() - base;
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    lay();
    sim.FailCall(sim.FileCalls() + k);
    resume();
    sim.FailCall(0);
    const std::string said = sim.TakeOutput();
    if (fs::exists(out) && SimPlatform::ReadFile(out) == source) continue;
    ASSERT_TRUE(fs::exists(partial)) << sim.FailedCall() << "\n" << said;
    const std::string left = SimPlatform::ReadFile(partial);
    EXPECT_EQ(left.compare(0, 4096, source, 0, 4096), 0) << sim.FailedCall();
    EXPECT_EQ(left.compare(8192, std::string::npos, source, 8192, std::string::npos), 0)
        << sim.FailedCall();
    EXPECT_EQ(resume(), 0) << sim.TakeOutput();
    EXPECT_TRUE(SimPlatform::ReadFile(out) == source) << sim.FailedCall();
  }
}

// Pieces on removable media: the combine records each piece it wrote
// beside the output, and a resumed one with the next piece's medium in the
// drive checks the incomplete file by that record, asking for no earlier
// medium.
TEST(CombineResumeMedia, TheEarlierMediaAreNotAskedForAgain) {
  namespace fs = std::filesystem;
  sim_test::BlockKeepingSim sim;
  sim.AddDrive('B', /*removable=*/true);
  sim.SetFreeBytes('A', {1ULL << 36});
  sim.SetFreeBytes('B', {1ULL << 36});
  fs::create_directories(sim.DriveDir('A') + "/OUT");
  const std::string shelf = sim.Root() + "/shelf";
  fs::create_directories(shelf);
  const std::string source = PatternBytes(kSourceSize, 11);
  SimPlatform::WriteFile(sim.DriveDir('A') + "/DATA.BIN", source);
  {
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    const Job job = r.On(sim);
    ASSERT_EQ(DivideToExit(job), -1);
  }
  const auto shelve = [&](const char* name) {
    fs::rename(sim.DriveDir('B') + "/" + name, shelf + "/" + name);
  };
  const auto insert = [&](const char* name) {
    fs::rename(shelf + "/" + name, sim.DriveDir('B') + "/" + name);
  };
  const auto combine = [&](bool resume) {
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "A:\\OUT", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.resume = resume;
    sim.TakeOutput();
    const Job job = r.On(sim);
    return CombineAsEntry(job);
  };
  const std::string out = sim.DriveDir('A') + "/OUT/DATA.BIN";
  // Medium 1 holds DATA.001; the user gives up when asked for the next.
  shelve("DATA.002");
  shelve("DATA.003");
  sim.AddKey(' ');
  EXPECT_EQ(combine(false), 1);
  const std::string first = sim.TakeOutput();
  EXPECT_NE(first.find("Incomplete file kept: 'A:\\OUT\\DATA.BIN.karv-partial'"), std::string::npos)
      << first;
  ASSERT_TRUE(fs::exists(out + ".karv-partial.state"));
  // Later, medium 2 in the drive; medium 3 when asked.
  shelve("DATA.001");
  insert("DATA.002");
  sim.AddKey('\r', [&] {
    shelve("DATA.002");
    insert("DATA.003");
  });
  EXPECT_EQ(combine(true), -1);
  const std::string second = sim.TakeOutput();
  EXPECT_NE(second.find("Resuming after 'B:\\DATA.001' (1 piece kept).\n"), std::string::npos)
      << second;
  // DATA.001 is named once, in that line: its medium is never asked for.
  EXPECT_EQ(second.find("DATA.001"), second.rfind("DATA.001")) << second;
  EXPECT_EQ(sim.KeysLeft(), 0u);
  EXPECT_TRUE(SimPlatform::ReadFile(out) == source);
  EXPECT_FALSE(fs::exists(out + ".karv-partial"));
  EXPECT_FALSE(fs::exists(out + ".karv-partial.state"));
}

// Counts the flushes of file handles.
class FlushCountingSim : public sim_test::BlockKeepingSim {
 public:
  int SyncHandle(int handle) override {
    ++flushes;
    return BlockKeepingSim::SyncHandle(handle);
  }
  int flushes = 0;
};

// A set with recovery pieces on three media of removable media: DATA.001,
// DATA.002, then DATA.003 with DATA.R01 and DATA.R02. Its combine records
// each data piece written at its place (and the table once a recovery piece
// gave it), so that a resume asks only for the media of pieces not kept.
class CombineResumeRecoveryMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.AddDrive('B', /*removable=*/true);
    sim_.SetFreeBytes('A', {1ULL << 36});
    sim_.SetFreeBytes('B', {1ULL << 36});
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
    fs::create_directories(Shelf());
    source_ = PatternBytes(kSourceSize, 23);
    SimPlatform::WriteFile(sim_.DriveDir('A') + "/DATA.BIN", source_);
    JobRecords r;
    const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    r.extras.recovery = 2;
    const Job job = r.On(sim_);
    ASSERT_EQ(DivideToExit(job), -1);
    for (const char* name : {"DATA.001", "DATA.002", "DATA.003", "DATA.R01", "DATA.R02"})
      Shelve(name);
  }
  std::string Shelf() const { return sim_.Root() + "/shelf"; }
  void Shelve(const std::string& name) {
    fs::rename(sim_.DriveDir('B') + "/" + name, Shelf() + "/" + name);
  }
  void Insert(const std::string& name) {
    fs::rename(Shelf() + "/" + name, sim_.DriveDir('B') + "/" + name);
  }
  // Takes the medium in the drive out and puts in the one of names.
  void Change(std::initializer_list<const char*> names) {
    for (const auto& entry : fs::directory_iterator(sim_.DriveDir('B')))
      Shelve(entry.path().filename().string());
    for (const char* name : names) Insert(name);
  }
  // A key at the next prompt, changing the medium first when names are given.
  void KeyChanging(int key, std::initializer_list<const char*> names) {
    std::vector<const char*> medium(names);
    sim_.AddKey(key, [this, medium] {
      for (const auto& entry : fs::directory_iterator(sim_.DriveDir('B')))
        Shelve(entry.path().filename().string());
      for (const char* name : medium) Insert(name);
    });
  }
  struct Run {
    int code;
    std::string out;
  };
  Run Combine(bool resume, const char* options = "-CB") {
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "A:\\OUT", options};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.resume = resume;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    const int code = CombineAsEntry(job);
    return Run{code == -1 ? 0 : code, sim_.TakeOutput()};
  }
  // Medium 1 alone; Esc at the prompt for DATA.002.
  void CutAfterTheFirstMedium() {
    Change({"DATA.001"});
    sim_.AddKey(27);
    const Run cut = Combine(false);
    EXPECT_EQ(cut.code, 1) << cut.out;
    ASSERT_TRUE(fs::exists(State()));
  }
  // How often text stands in out.
  static size_t Count(const std::string& out, const std::string& text) {
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
  // Medium 1, then medium 2 at its prompt; Esc at the prompt for DATA.003.
  void CutAfterTheSecondMedium() {
    Change({"DATA.001"});
    KeyChanging('\r', {"DATA.002"});
    sim_.AddKey(27);
    const Run cut = Combine(false);
    EXPECT_EQ(cut.code, 1) << cut.out;
    EXPECT_NE(cut.out.find("Incomplete file kept: 'A:\\OUT\\DATA.BIN.karv-partial'"),
              std::string::npos)
        << cut.out;
    EXPECT_EQ(sim_.KeysLeft(), 0u);
    ASSERT_TRUE(fs::exists(Partial()));
    ASSERT_TRUE(fs::exists(State()));
  }
  std::string Out() const { return sim_.DriveDir('A') + "/OUT/DATA.BIN"; }
  std::string Partial() const { return Out() + ".karv-partial"; }
  std::string State() const { return Out() + ".karv-partial.state"; }
  // Whether the record lists data piece number, and as the set's last.
  bool ListedAsLast(int number) {
    const Vodarn files{sim_};
    const auto record = std::make_unique<PlacedRecord>();
    if (!ReadPlacedRecord(files, "A:\\OUT\\DATA.BIN", record.get())) return false;
    for (int e = 0; e < record->pieces; ++e) {
      if (record->placed[e].number == number) return record->placed[e].numbered_last;
    }
    return false;
  }
  void ExpectTheFile(const Run& run) {
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(sim_.KeysLeft(), 0u);
    ASSERT_TRUE(fs::exists(Out())) << run.out;
    EXPECT_TRUE(SimPlatform::ReadFile(Out()) == source_);
    EXPECT_FALSE(fs::exists(Partial()));
    EXPECT_FALSE(fs::exists(State()));
  }

  FlushCountingSim sim_;
  std::string source_;
};

// Cut after the second medium, resumed with the third in the drive: the
// first two media are never asked for, and only DATA.003 is written.
TEST_F(CombineResumeRecoveryMedia, TheEarlierMediaAreNotAskedForAgain) {
  CutAfterTheSecondMedium();
  Change({"DATA.003", "DATA.R01", "DATA.R02"});
  sim_.ForgetTraffic();
  const Run run = Combine(true);
  ExpectTheFile(run);
  EXPECT_NE(run.out.find("Resuming after 'B:\\DATA.002' (2 pieces kept).\n"), std::string::npos)
      << run.out;
  // Each of the earlier media's pieces is named once, in that line, or not at all.
  EXPECT_EQ(Count(run.out, "DATA.001"), 0u) << run.out;
  EXPECT_EQ(Count(run.out, "DATA.002"), 1u) << run.out;
  EXPECT_EQ(Count(run.out, "There is no combining source file."), 0u) << run.out;
  EXPECT_EQ(sim_.TrafficOf(Out()).written, kSourceSize - 2 * 4096);
}

// The resumed combine's record lists the kept pieces again after one flush
// of the output: a kept piece costs a flush of the record alone, where a
// piece written costs one of each.
TEST_F(CombineResumeRecoveryMedia, TheKeptPiecesAreListedAfterOneFlushOfTheOutput) {
  CutAfterTheFirstMedium();
  Change({"DATA.002"});
  KeyChanging('\r', {"DATA.003", "DATA.R01", "DATA.R02"});
  int before = sim_.flushes;
  const Run one = Combine(true);
  ExpectTheFile(one);
  EXPECT_NE(one.out.find("Resuming after 'B:\\DATA.001' (1 piece kept).\n"), std::string::npos)
      << one.out;
  const int writing_two = sim_.flushes - before;
  fs::remove(Out());
  CutAfterTheSecondMedium();
  Change({"DATA.003", "DATA.R01", "DATA.R02"});
  before = sim_.flushes;
  const Run two = Combine(true);
  ExpectTheFile(two);
  EXPECT_NE(two.out.find("Resuming after 'B:\\DATA.002' (2 pieces kept).\n"), std::string::npos)
      << two.out;
  EXPECT_EQ(writing_two - (sim_.flushes - before), 1);
}

// The same resume with DATA.003 gone from the last medium: it is skipped at
// its prompt and rebuilt from the kept pieces, read back from the file, and
// the recovery pieces in the drive.
TEST_F(CombineResumeRecoveryMedia, ALostPieceIsRebuiltAfterTheResume) {
  CutAfterTheSecondMedium();
  Change({"DATA.R01", "DATA.R02"});
  sim_.AddKey(' ');
  const Run run = Combine(true);
  ExpectTheFile(run);
  EXPECT_NE(run.out.find("Resuming after 'B:\\DATA.002' (2 pieces kept).\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("There is no combining source file. 'B:\\DATA.003'"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Piece rebuilt from the recovery pieces."), std::string::npos) << run.out;
  EXPECT_EQ(Count(run.out, "DATA.001"), 0u) << run.out;
  EXPECT_EQ(Count(run.out, "There is no combining source file."), 1u) << run.out;
}

// The rebuilt piece is in the record once the decode is done: a resume
// whose output could not be named at its end is resumed again with every
// piece kept, asking for no medium.
TEST_F(CombineResumeRecoveryMedia, ARebuiltPieceIsRecorded) {
  CutAfterTheSecondMedium();
  const std::string partial = SimPlatform::ReadFile(Partial());
  const std::string record = SimPlatform::ReadFile(State());
  bool renamed = false;
  for (int k = 1; !renamed && k < 1000; ++k) {
    fs::remove_all(sim_.DriveDir('A') + "/OUT");
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
    SimPlatform::WriteFile(Partial(), partial);
    SimPlatform::WriteFile(State(), record);
    Change({"DATA.R01", "DATA.R02"});
    // DATA.003 lost (a run that failed before its prompt left the key).
    if (sim_.KeysLeft() == 0) sim_.AddKey(' ');
    sim_.FailCall(sim_.FileCalls() + k);
    const Run failed = Combine(true);
    sim_.FailCall(0);
    renamed = sim_.FailedCall() == "rename";
    if (renamed) {
      EXPECT_NE(failed.out.find("Piece rebuilt from the recovery pieces."), std::string::npos)
          << failed.out;
    }
  }
  ASSERT_TRUE(renamed);
  ASSERT_TRUE(fs::exists(Partial()));
  // The rebuilt DATA.003 is listed as the set's last, as the table has it.
  EXPECT_TRUE(ListedAsLast(3));
  Change({"DATA.R01"});
  const Run run = Combine(true);
  ExpectTheFile(run);
  EXPECT_NE(run.out.find("Resuming after 'B:\\DATA.003' (3 pieces kept).\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(Count(run.out, "There is no combining source file."), 0u) << run.out;
}

// A piece lost before the cut brought the table from a recovery piece's
// medium; the record keeps it, so a resume knows every place without that
// medium: DATA.003 is written at its place (and recorded) while DATA.002 is
// still lost, and once DATA.003's medium is gone too, a second resume keeps
// it and rebuilds DATA.002 from the file and DATA.R01. The medium of
// DATA.R02 that gave the table is never asked for again.
TEST_F(CombineResumeRecoveryMedia, TheRecordedTableStandsForItsMedium) {
  Change({"DATA.001"});
  sim_.AddKey(' ');                 // DATA.002 lost
  KeyChanging('\r', {"DATA.R02"});  // asked for DATA.R01: the medium of R02 gives the table
  sim_.AddKey(27);                  // DATA.003 not there: cut
  const Run cut = Combine(false);
  EXPECT_EQ(cut.code, 1) << cut.out;
  EXPECT_EQ(sim_.KeysLeft(), 0u) << cut.out;
  ASSERT_TRUE(fs::exists(State())) << cut.out;
  // DATA.003's medium: DATA.002 skipped again; cut at the prompt for DATA.R01.
  Change({"DATA.003"});
  sim_.AddKey(' ');
  sim_.AddKey(27);
  const Run again = Combine(true);
  EXPECT_EQ(again.code, 1) << again.out;
  EXPECT_EQ(sim_.KeysLeft(), 0u) << again.out;
  EXPECT_NE(again.out.find("Resuming after 'B:\\DATA.001' (1 piece kept).\n"), std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find("There is no combining source file. 'B:\\DATA.R01'"), std::string::npos)
      << again.out;
  EXPECT_EQ(Count(again.out, "DATA.R02"), 0u) << again.out;
  ASSERT_TRUE(fs::exists(Partial())) << again.out;
  // DATA.R01's medium alone: DATA.003 is kept by the record.
  Change({"DATA.R01"});
  sim_.AddKey(' ');  // DATA.002 is still lost
  const Run run = Combine(true);
  ExpectTheFile(run);
  EXPECT_NE(run.out.find("Resuming after 'B:\\DATA.003' (2 pieces kept).\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Piece rebuilt from the recovery pieces."), std::string::npos) << run.out;
  EXPECT_EQ(Count(run.out, "DATA.R02"), 0u) << run.out;
  EXPECT_EQ(Count(run.out, "DATA.003"), 1u) << run.out;
  EXPECT_EQ(Count(run.out, "There is no combining source file."), 1u) << run.out;
}

// A piece read after a loss, before the table is known, is held in the work
// file in the temporary folder; once a recovery piece gives the table it
// goes to its place and into the record, so that a resume cut at the
// rebuild's prompt for DATA.R01 keeps it without its medium.
TEST_F(CombineResumeRecoveryMedia, APieceHeldInTheWorkFileIsRecordedAtItsPlace) {
  Change({"DATA.001"});
  sim_.AddKey(' ');                 // DATA.002 lost
  KeyChanging('\r', {"DATA.003"});  // asked for DATA.R01, DATA.003's medium goes in
  KeyChanging('\r', {"DATA.R02"});  // asked for DATA.R01 again: the table from DATA.R02
  sim_.AddKey(27);                  // the rebuild asks for DATA.R01: cut
  const Run cut = Combine(false);
  EXPECT_EQ(cut.code, 1) << cut.out;
  EXPECT_EQ(sim_.KeysLeft(), 0u) << cut.out;
  ASSERT_TRUE(fs::exists(State())) << cut.out;
  // DATA.003 is listed as the set's last, as its header numbers it.
  EXPECT_TRUE(ListedAsLast(3));
  Change({"DATA.R01"});
  sim_.AddKey(' ');  // DATA.002 is still lost
  const Run run = Combine(true);
  ExpectTheFile(run);
  EXPECT_NE(run.out.find("Resuming after 'B:\\DATA.003' (2 pieces kept).\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Piece rebuilt from the recovery pieces."), std::string::npos) << run.out;
  EXPECT_EQ(Count(run.out, "There is no combining source file."), 1u) << run.out;
}

// Without the check (N) a piece cut short is read as whole while the table
// is unknown, and the piece after it lands where its data ended, not at the
// table's place. Once the table comes both are lost: with DATA.003 lost too
// that is more than the two recovery pieces rebuild, and the run says so
// rather than calling a file of wrong bytes complete. The same from a
// record that lists both pieces where they were written.
TEST_F(CombineResumeRecoveryMedia, APieceAfterOneCutShortIsLostWithoutTheCheck) {
  const std::string first = Shelf() + "/DATA.001";
  const std::string whole = SimPlatform::ReadFile(first);
  SimPlatform::WriteFile(first, whole.substr(0, whole.size() - 100));
  for (const bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "resumed from the record" : "one run");
    Change({"DATA.001"});
    KeyChanging('\r', {"DATA.002"});
    if (resumed) {
      sim_.AddKey(27);  // cut at the prompt for DATA.003
      const Run cut = Combine(false, "-CBN");
      EXPECT_EQ(cut.code, 1) << cut.out;
      ASSERT_TRUE(fs::exists(State())) << cut.out;
    }
    sim_.AddKey(' ');  // DATA.003 lost
    KeyChanging('\r', {"DATA.R01", "DATA.R02"});
    const Run run = Combine(resumed, "-CBN");
    EXPECT_NE(run.code, 0) << run.out;
    EXPECT_EQ(run.out.find("complited"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Too many pieces lost: 3 of the set's pieces are lost or damaged"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(Out())) << run.out;
    if (resumed) {
      EXPECT_NE(run.out.find("Resuming after 'B:\\DATA.002' (2 pieces kept).\n"), std::string::npos)
          << run.out;
    }
    EXPECT_EQ(sim_.KeysLeft(), 0u) << run.out;
    fs::remove_all(sim_.DriveDir('A') + "/OUT");
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
  }
}

// A record none of whose entries can be kept is no record. Piece 1's bytes
// in the file do not check, so the resume keeps DATA.002 alone and records
// it anew; cut at the prompt for DATA.001, its record lists no piece from
// piece 1 on. The next resume combines anew beside the file, naming it, as
// without a record, rather than refusing it.
TEST_F(CombineResumeRecoveryMedia, ARecordWithNoUsableEntryIsACombineAnew) {
  CutAfterTheSecondMedium();
  std::string partial = SimPlatform::ReadFile(Partial());
  partial[10] = static_cast<char>(partial[10] ^ 0x55);
  SimPlatform::WriteFile(Partial(), partial);
  sim_.AddKey(27);  // at the prompt for DATA.001
  const Run cut = Combine(true);
  EXPECT_EQ(cut.code, 1) << cut.out;
  EXPECT_NE(cut.out.find("Resuming after 'B:\\DATA.002' (1 piece kept).\n"), std::string::npos)
      << cut.out;
  EXPECT_NE(cut.out.find("There is no combining source file. 'B:\\DATA.001'"), std::string::npos)
      << cut.out;
  ASSERT_TRUE(fs::exists(Partial())) << cut.out;
  ASSERT_TRUE(fs::exists(State())) << cut.out;
  Change({"DATA.001", "DATA.002", "DATA.003", "DATA.R01", "DATA.R02"});
  const Run run = Combine(true);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(sim_.KeysLeft(), 0u);
  ASSERT_TRUE(fs::exists(Out())) << run.out;
  EXPECT_TRUE(SimPlatform::ReadFile(Out()) == source_);
  EXPECT_FALSE(fs::exists(State()));
  // The file is left where it is, and named.
  EXPECT_TRUE(SimPlatform::ReadFile(Partial()) == partial);
  EXPECT_NE(run.out.find("Left by an earlier combine of this file:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("DATA.BIN.karv-partial"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Cannot resume"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Resuming after"), std::string::npos) << run.out;
}

// A recorded table whose count of recovery pieces is not the set's is not
// gone by: its entries are taken as without a table, from piece 1 on, and
// the table comes from the recovery pieces in the drive.
TEST_F(CombineResumeRecoveryMedia, ARecordedTableOfAnotherCountIsNotTaken) {
  Change({"DATA.001"});
  sim_.AddKey(' ');                 // DATA.002 lost
  KeyChanging('\r', {"DATA.R02"});  // asked for DATA.R01: the medium of R02 gives the table
  sim_.AddKey(27);                  // DATA.003 not there: cut
  const Run cut = Combine(false);
  EXPECT_EQ(cut.code, 1) << cut.out;
  const Vodarn files{sim_};
  const auto record = std::make_unique<PlacedRecord>();
  ASSERT_TRUE(ReadPlacedRecord(files, "A:\\OUT\\DATA.BIN", record.get()));
  ASSERT_TRUE(record->have_table);
  ASSERT_EQ(record->pieces, 1);
  ASSERT_EQ(record->placed[0].number, 1);
  ResumeState state = ResumeState();
  ASSERT_TRUE(
      BeginResumeState(files, &state, "A:\\OUT\\DATA.BIN", record->block, record->size, true));
  RecoveryTable other = record->table;
  other.recovery_count = 1;
  other.number = 1;
  RecordTable(files, &state, other);
  RecordPlacedPiece(files, &state, 0, record->placed[0]);
  ASSERT_EQ(state.pieces, 2);
  EndResumeState(files, &state, false);
  Change({"DATA.003", "DATA.R01", "DATA.R02"});
  sim_.AddKey(' ');  // DATA.002 is still lost
  const Run run = Combine(true);
  ExpectTheFile(run);
  EXPECT_NE(run.out.find("Resuming after 'B:\\DATA.001' (1 piece kept).\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Piece rebuilt from the recovery pieces. 'B:\\DATA.002'"),
            std::string::npos)
      << run.out;
}

// An incomplete file whose recorded pieces do not check is refused in one
// line and left as it is, its record beside it.
TEST_F(CombineResumeRecoveryMedia, AFileThatDoesNotMatchItsRecordIsRefused) {
  CutAfterTheSecondMedium();
  const std::string other(SimPlatform::ReadFile(Partial()).size(), 'x');
  SimPlatform::WriteFile(Partial(), other);
  const std::string record = SimPlatform::ReadFile(State());
  Change({"DATA.003", "DATA.R01", "DATA.R02"});
  const Run run = Combine(true);
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("Cannot resume: the incomplete file 'A:\\OUT\\DATA.BIN.karv-partial' does "
                         "not match the pieces; it is left as it is.\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(SimPlatform::ReadFile(Partial()) == other);
  EXPECT_TRUE(SimPlatform::ReadFile(State()) == record);
  EXPECT_FALSE(fs::exists(Out()));
}

// Each file call of a resume from the third medium failed in turn: what it
// leaves (the file whole, or the incomplete file and whatever record stands
// beside it) never makes a later resume keep wrong bytes: it ends with the
// file, from the third medium alone where the record still lists the kept
// pieces, else with every piece in the drive.
TEST_F(CombineResumeRecoveryMedia, AFailedCallNeverLosesTheKeptPieces) {
  CutAfterTheSecondMedium();
  const std::string partial = SimPlatform::ReadFile(Partial());
  const std::string record = SimPlatform::ReadFile(State());
  const auto lay = [&] {
    fs::remove_all(sim_.DriveDir('A') + "/OUT");
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
    SimPlatform::WriteFile(Partial(), partial);
    SimPlatform::WriteFile(State(), record);
  };
  lay();
  Change({"DATA.003", "DATA.R01", "DATA.R02"});
  const int base = sim_.FileCalls();
  ExpectTheFile(Combine(true));
  const int calls = sim_.FileCalls() - base;
  const Vodarn files{sim_};
  const auto left = std::make_unique<PlacedRecord>();
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    lay();
    sim_.FailCall(sim_.FileCalls() + k);
    const Run failed = Combine(true);
    sim_.FailCall(0);
    const std::string call = sim_.FailedCall();
    if (fs::exists(Out()) && SimPlatform::ReadFile(Out()) == source_) continue;
    ASSERT_TRUE(fs::exists(Partial())) << call << "\n" << failed.out;
    // A failed lookup or read may leave the record short of them (the run
    // was an ordinary combine, or it did not keep a piece it could not read).
    int listed = 0;
    if (ReadPlacedRecord(files, "A:\\OUT\\DATA.BIN", left.get())) {
      for (int e = 0; e < left->pieces; ++e) listed += left->placed[e].number <= 2 ? 1 : 0;
    }
    if (listed < 2) Change({"DATA.001", "DATA.002", "DATA.003", "DATA.R01", "DATA.R02"});
    const Run run = Combine(true);
    EXPECT_EQ(run.code, 0) << call << "\n" << run.out;
    EXPECT_TRUE(SimPlatform::ReadFile(Out()) == source_) << call;
    EXPECT_FALSE(fs::exists(State())) << call;
    if (listed == 2) {
      ExpectTheFile(run);
      // DATA.003 too, where the run wrote it before its failure.
      EXPECT_TRUE(
          run.out.find("Resuming after 'B:\\DATA.002' (2 pieces kept).") != std::string::npos ||
          run.out.find("Resuming after 'B:\\DATA.003' (3 pieces kept).") != std::string::npos)
          << call << "\n"
          << run.out;
    }
    Change({"DATA.003", "DATA.R01", "DATA.R02"});
  }
}

}  // namespace
}  // namespace karv
