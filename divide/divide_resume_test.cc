#include "divide/divide_resume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/divided_name.h"
#include "app/job.h"
#include "divide/divide_test_support.h"
#include "divide/golden_test_support.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr uint32_t kFirstRun = 0x30A1B2C3;
constexpr uint32_t kLaterRun = 0x30A1C000;

// 4 KB pieces of a 10317-byte source on drive B: .001 and .002 whole,
// .003 the last (2125 bytes of data).
class DivideResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.AddDrive('B');
    sim_.SetFreeBytes('A', {1ULL << 36});
    sim_.SetFreeBytes('B', {1ULL << 36});
    source_ = golden::Bytes(10 * 1024 + 77, 3);
    SimPlatform::WriteFile(Src(), source_);
  }
  std::string Src() const { return sim_.DriveDir('A') + "/DATA.BIN"; }
  std::string B(const std::string& name) const { return sim_.DriveDir('B') + "/" + name; }

  struct Run {
    int code;
    std::string out;
  };
  Run Divide(uint32_t now, bool resume, int recovery = 0, const char* source = "A:\\DATA.BIN") {
    sim_.SetNow(now);
    JobRecords r;
    const char* argv[] = {"karv", source, "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    r.extras.recovery = recovery;
    r.extras.resume = resume;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    const int code = DivideToExit(job);
    return Run{code, sim_.TakeOutput()};
  }
  Files Target() const {
    Files files;
    for (const auto& e : fs::directory_iterator(sim_.DriveDir('B')))
      files[e.path().filename().string()] = SimPlatform::ReadFile(e.path().string());
    return files;
  }
  void Lay(const Files& files) {
    fs::remove_all(sim_.DriveDir('B'));
    fs::create_directories(sim_.DriveDir('B'));
    for (const auto& f : files) SimPlatform::WriteFile(B(f.first), f.second);
  }

  sim_test::BlockKeepingSim sim_;
  std::string source_;
};

std::string Cut(std::string s, size_t n) {
  s.resize(n);
  return s;
}

std::string Flip(std::string s, size_t at) {
  s[at] = static_cast<char>(s[at] ^ 0x20);
  return s;
}

// What an interrupted divide leaves, resumed later: the set is the one the
// first run would have written, byte for byte, its time of dividing too.
TEST_F(DivideResumeTest, GoesOnAfterTheWholePiecesAndEndsWithTheSameSet) {
  for (const int recovery : {0, 2}) {
    SCOPED_TRACE(recovery);
    fs::remove_all(sim_.DriveDir('B'));
    fs::create_directories(sim_.DriveDir('B'));
    ASSERT_EQ(Divide(kFirstRun, false, recovery).code, -1);
    const Files whole = Target();
    ASSERT_EQ(whole.size(), 3u + recovery);
    struct Row {
      const char* what;
      std::function<Files()> left;
      const char* resumes;  // the line; "" an ordinary divide, "?" one that asks first
    };
    const Row rows[] = {
        {"cut inside .002's data",
         [&] {
           Files f = {{"DATA.001", whole.at("DATA.001")}};
           f["DATA.002"] = Cut(whole.at("DATA.002"), 3000);
           return f;
         },
         "Resuming after 'B:\\DATA.001' (1 piece kept).\n"},
        {"cut inside .002's header",
         [&] {
           Files f = {{"DATA.001", whole.at("DATA.001")}};
           f["DATA.002"] = Cut(whole.at("DATA.002"), 500);
           return f;
         },
         "Resuming after 'B:\\DATA.001' (1 piece kept).\n"},
        {"cut before .003",
         [&] {
           return Files{{"DATA.001", whole.at("DATA.001")}, {"DATA.002", whole.at("DATA.002")}};
         },
         "Resuming after 'B:\\DATA.002' (2 pieces kept).\n"},
        {"a damaged .002 and a whole .003",
         [&] {
           Files f = whole;
           for (int r = 1; r <= recovery; ++r) f.erase("DATA.R0" + std::to_string(r));
           f["DATA.002"] = Flip(f["DATA.002"], 2000);
           return f;
         },
         "Resuming after 'B:\\DATA.001' (1 piece kept).\n"},
        {"cut before the recovery pieces",
         [&] {
           Files f = whole;
           for (int r = 1; r <= recovery; ++r) f.erase("DATA.R0" + std::to_string(r));
           return f;
         },
         "Resuming after 'B:\\DATA.003' (3 pieces kept).\n"},
        {"cut inside .001's data",
         [&] {
           return Files{{"DATA.001", Cut(whole.at("DATA.001"), 3000)}};
         },
         ""},
        {"nothing", [&] { return Files{}; }, ""},
        // Whose it is cannot be told: the ordinary divide's question.
        {"an empty .001",
         [&] {
           return Files{{"DATA.001", ""}};
         },
         "?"},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      Lay(row.left());
      const bool asks = std::strcmp(row.resumes, "?") == 0;
      if (asks) sim_.AddKey('Y');
      const Run run = Divide(kLaterRun, true, recovery);
      EXPECT_EQ(run.code, -1) << run.out;
      EXPECT_EQ(run.out.find("There is file which has same filename") != std::string::npos, asks);
      const size_t at = run.out.find("Resuming after");
      if (*row.resumes == '\0' || asks) {
        EXPECT_EQ(at, std::string::npos) << run.out;
        // An ordinary divide: its own time of dividing.
        const Files got = Target();
        ASSERT_EQ(got.size(), whole.size());
        EXPECT_EQ(GetHeaderDivideTime(reinterpret_cast<const uint8_t*>(got.at("DATA.001").data())),
                  kLaterRun);
        continue;
      }
      EXPECT_EQ(run.out.substr(0, std::strlen(row.resumes)), row.resumes) << run.out;
      EXPECT_NE(run.out.find("File [A:\\DATA.BIN] divide complited"), std::string::npos);
      const Files got = Target();
      EXPECT_EQ(got.size(), whole.size());
      for (const auto& f : whole) {
        ASSERT_EQ(got.count(f.first), 1u) << f.first;
        EXPECT_TRUE(got.at(f.first) == f.second) << f.first << " differs from the first run's";
      }
    }
  }
}

// A source changed since its pieces were written is refused before
// anything is touched: a new size, a new date, or new bytes behind the same
// size and date.
TEST_F(DivideResumeTest, AChangedSourceIsRefusedAndNothingTouched) {
  ASSERT_EQ(Divide(kFirstRun, false).code, -1);
  const Files left = {{"DATA.001", Target().at("DATA.001")},
                      {"DATA.002", Cut(Target().at("DATA.002"), 1500)}};
  const auto when = fs::last_write_time(Src());
  struct Row {
    const char* what;
    std::function<void()> change;
  } rows[] = {
      {"size",
       [&] {
         SimPlatform::WriteFile(Src(), source_ + "x");
         fs::last_write_time(Src(), when);
       }},
      {"date", [&] { fs::last_write_time(Src(), when + std::chrono::hours(30)); }},
      {"data",
       [&] {
         SimPlatform::WriteFile(Src(), Flip(source_, 100));
         fs::last_write_time(Src(), when);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SimPlatform::WriteFile(Src(), source_);
    fs::last_write_time(Src(), when);
    Lay(left);
    row.change();
    const Run run = Divide(kLaterRun, true);
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_EQ(run.out,
              "Cannot resume: 'A:\\DATA.BIN' has changed since 'B:\\DATA.001' was written.\n");
    EXPECT_TRUE(Target() == left) << "the pieces were touched";
  }
}

// Another file's set under the same piece names is no set to resume: the
// divide is an ordinary one, and asks before it overwrites piece 1.
TEST_F(DivideResumeTest, AnotherFilesPiecesAreNoSetToResume) {
  // DATA.TXT's pieces are DATA.001 and on too.
  SimPlatform::WriteFile(sim_.DriveDir('A') + "/DATA.TXT", source_);
  ASSERT_EQ(Divide(kFirstRun, false, 0, "A:\\DATA.TXT").code, -1);
  const Files ours = Target();
  ASSERT_EQ(ours.size(), 3u);
  sim_.AddKey('A');
  const Run run = Divide(kLaterRun, true);
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_EQ(run.out.find("Resuming"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("There is file which has same filename at target path."),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(Target() == ours);
}

// Re-dividing a newer file of the name into the folder of its older set:
// the older divide's pieces are leftovers, not this divide's, and what only
// this divide's pieces can say (the source changed since) is still refused.
TEST_F(DivideResumeTest, AnOlderDividesPiecesEndTheKeptRun) {
  constexpr uint32_t kResumeRun = 0x30A1D000;
  const std::string older = golden::Bytes(9 * 4096 + 500, 11);  // ten pieces
  const std::string newer = golden::Bytes(9 * 4096 + 500, 12);
  const auto when = fs::last_write_time(Src());
  const auto older_date = when - std::chrono::hours(30);
  const auto set_source = [&](const std::string& bytes, fs::file_time_type date) {
    SimPlatform::WriteFile(Src(), bytes);
    fs::last_write_time(Src(), date);
  };
  const auto whole_set = [&](const std::string& bytes, fs::file_time_type date, uint32_t now) {
    fs::remove_all(sim_.DriveDir('B'));
    fs::create_directories(sim_.DriveDir('B'));
    set_source(bytes, date);
    EXPECT_EQ(Divide(now, false).code, -1);
    const Files files = Target();
    EXPECT_EQ(files.size(), 10u);
    return files;
  };
  const Files old_set = whole_set(older, older_date, kFirstRun);
  const Files old_same_second = whole_set(older, older_date, kLaterRun);
  // Other bytes behind the date the source has now.
  const Files old_same_date = whole_set(older, when, kFirstRun);
  const Files ours = whole_set(newer, when, kLaterRun);
  // The older bytes divided from a stream under the source's name: each
  // piece's size fields hold its own end.
  const auto stream_set = [&](const std::string& bytes, uint32_t now) {
    fs::remove_all(sim_.DriveDir('B'));
    fs::create_directories(sim_.DriveDir('B'));
    const std::string input = sim_.Root() + "/stdin";
    SimPlatform::WriteFile(input, bytes);
    sim_.SetInput(input);
    sim_.SetNow(now);
    JobRecords r;
    SetGivenFileName(&r.extras, "DATA.BIN");
    const char* argv[] = {"karv", "-", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths, r.extras);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 4;
    sim_.TakeOutput();
    EXPECT_EQ(DivideToExit(r.On(sim_)), -1) << sim_.TakeOutput();
    const Files files = Target();
    EXPECT_EQ(files.size(), 10u);
    return files;
  };
  const Files old_stream_set = stream_set(older, kFirstRun);
  const auto piece = [](int n) {
    char name[16];
    std::snprintf(name, sizeof name, "DATA.%03d", n);
    return std::string(name);
  };
  // Pieces from..to of a set.
  const auto pieces = [&](const Files& set, int from, int to) {
    Files f;
    for (int n = from; n <= to; ++n) f[piece(n)] = set.at(piece(n));
    return f;
  };
  const auto joined = [](Files a, const Files& b) {
    for (const auto& f : b) a[f.first] = f.second;
    return a;
  };
  struct Row {
    const char* what;
    Files left;
    std::function<void()> source;  // the source at the resume
    char key;                      // the answer to the overwrite question, 0: none asked
    const char* line;              // the first line; "" an ordinary divide
    int code;
  };
  const Row rows[] = {
      {"this divide's 1-5, an older divide's 6-10",
       joined(pieces(ours, 1, 5), pieces(old_set, 6, 10)), [] {}, 0,
       "Resuming after 'B:\\DATA.005' (5 pieces kept).\n", -1},
      {"the older divide in the same second",
       joined(pieces(ours, 1, 5), pieces(old_same_second, 6, 10)), [] {}, 0,
       "Resuming after 'B:\\DATA.005' (5 pieces kept).\n", -1},
      {"an older divide's 6-10 of the same date, other bytes",
       joined(pieces(ours, 1, 5), pieces(old_same_date, 6, 10)), [] {}, 0,
       "Resuming after 'B:\\DATA.005' (5 pieces kept).\n", -1},
      {"this divide's 1-5 with .003 damaged, an older divide's 6-10",
       joined(joined(pieces(ours, 1, 5), pieces(old_set, 6, 10)),
              Files{{"DATA.003", Flip(ours.at("DATA.003"), 3000)}}),
       [] {}, 0, "Resuming after 'B:\\DATA.002' (2 pieces kept).\n", -1},
      {"only an older divide's whole set, overwritten", old_set, [] {}, 'Y', "", -1},
      {"only an older divide's whole set, kept", old_set, [] {}, 'A', "", 1},
      {"only an older divide's whole set of the same date", old_same_date, [] {}, 'A', "", 1},
      {"only an older stream divide's whole set, overwritten", old_stream_set, [] {}, 'Y', "", -1},
      {"only an older stream divide's whole set, kept", old_stream_set, [] {}, 'A', "", 1},
      {"only an older divide's 1-4", pieces(old_set, 1, 4), [] {}, 0,
       "Cannot resume: 'A:\\DATA.BIN' has changed since 'B:\\DATA.001' was written.\n", 1},
      {"this divide's 1-5, the source's date changed since",
       joined(pieces(ours, 1, 5), pieces(old_set, 6, 10)),
       [&] { fs::last_write_time(Src(), when + std::chrono::hours(2)); }, 0,
       "Cannot resume: 'A:\\DATA.BIN' has changed since 'B:\\DATA.001' was written.\n", 1},
      {"this divide's 1-5, the source's bytes behind .004 changed since",
       joined(pieces(ours, 1, 5), pieces(old_set, 6, 10)),
       [&] { set_source(Flip(newer, 3 * 4096 + 10), when); }, 0,
       "Cannot resume: 'A:\\DATA.BIN' has changed since 'B:\\DATA.004' was written.\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    set_source(newer, when);
    row.source();
    Lay(row.left);
    if (row.key != 0) sim_.AddKey(row.key);
    const Run run = Divide(kResumeRun, true);
    EXPECT_EQ(run.code, row.code) << run.out;
    EXPECT_EQ(sim_.KeysLeft(), 0u);
    EXPECT_EQ(
        run.out.find("There is file which has same filename at target path.") != std::string::npos,
        row.key != 0)
        << run.out;
    if (row.code == 1) {
      if (row.key == 0) {
        EXPECT_EQ(run.out, row.line);
      }
      EXPECT_TRUE(Target() == row.left) << "the pieces were touched";
      continue;
    }
    const Files got = Target();
    ASSERT_EQ(got.size(), ours.size());
    if (*row.line == '\0') {
      // An ordinary divide: today's set with its own time of dividing.
      EXPECT_EQ(run.out.find("Resuming"), std::string::npos) << run.out;
      for (const auto& f : ours) {
        std::string want = f.second;
        SetHeaderDivideTime(reinterpret_cast<uint8_t*>(&want[0]), kResumeRun);
        EXPECT_TRUE(got.at(f.first) == want) << f.first;
      }
      continue;
    }
    EXPECT_EQ(run.out.substr(0, std::strlen(row.line)), row.line) << run.out;
    for (const auto& f : ours) {
      ASSERT_EQ(got.count(f.first), 1u) << f.first;
      EXPECT_TRUE(got.at(f.first) == f.second) << f.first << " differs from today's whole set";
    }
  }
}

// Removable media: the medium in the drive holds the last piece written;
// its place record says where its data begins, and the divide goes on with
// the next medium. Sized by free space over three media.
class RemovableResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.AddDrive('B', /*removable=*/true);
    sim_.SetFreeBytes('A', {1ULL << 36});
    shelf_ = sim_.Root() + "/shelf";
    fs::create_directories(shelf_);
    source_ = golden::Bytes(250 * 1024 + 99, 5);
    SimPlatform::WriteFile(sim_.DriveDir('A') + "/BIG.BIN", source_);
  }
  std::string B(const std::string& name) const { return sim_.DriveDir('B') + "/" + name; }
  // Takes the medium out: its pieces go to the shelf.
  void Swap() {
    for (const auto& e : fs::directory_iterator(sim_.DriveDir('B')))
      fs::rename(e.path(), shelf_ + "/" + e.path().filename().string());
  }
  struct Run {
    int code;
    std::string out;
  };
  Run Divide(uint32_t now, bool resume, const char* options, int recovery = 0) {
    sim_.SetNow(now);
    JobRecords r;
    const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", options};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.extras.resume = resume;
    r.extras.recovery = recovery;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    const int code = DivideToExit(job);
    return Run{code, sim_.TakeOutput()};
  }
  // The uninterrupted run: 100 KB, 80 KB and the rest, every piece on the shelf.
  Files Whole(int recovery = 0) {
    sim_.SetFreeBytes('B', {101 * 1024, 2048, 81 * 1024, 4096, 400 * 1024});
    sim_.AddKey('\r', [this] { Swap(); });
    sim_.AddKey('\r', [this] { Swap(); });
    EXPECT_EQ(Divide(kFirstRun, false, "-B", recovery).code, -1);
    Swap();
    Files files;
    for (const auto& e : fs::directory_iterator(shelf_)) {
      files[e.path().filename().string()] = SimPlatform::ReadFile(e.path().string());
      fs::remove(e.path());
    }
    return files;
  }

  sim_test::BlockKeepingSim sim_;
  std::string shelf_;
  std::string source_;
};

TEST_F(RemovableResumeTest, GoesOnWithTheNextMediumAfterTheOneInTheDrive) {
  const Files whole = Whole();
  ASSERT_EQ(whole.size(), 3u);
  const std::string prompt =
      "No free area. Change media.\t\t\t\t\t\t      \nRestart[Return], Abort[Space]\n\x1bM\x1bM";
  struct Row {
    const char* what;
    Files in_drive;
    std::initializer_list<uint64_t> free;
    int swaps;
    const char* resumes;
  };
  const Row rows[] = {
      {"BIG.002 whole on a full medium",
       {{"BIG.002", whole.at("BIG.002")}},
       {2048, 400 * 1024},
       1,
       "Resuming after 'B:BIG.002' (2 pieces kept).\n"},
      {"BIG.003 cut short on the third medium",
       {{"BIG.003", Cut(whole.at("BIG.003"), 5000)}},
       {400 * 1024},
       0,
       "Resuming after 'B:BIG.002' (2 pieces kept).\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(sim_.DriveDir('B'));
    fs::create_directories(sim_.DriveDir('B'));
    for (const auto& f : row.in_drive) SimPlatform::WriteFile(B(f.first), f.second);
    sim_.SetFreeBytes('B', row.free);
    for (int i = 0; i < row.swaps; ++i) sim_.AddKey('\r', [this] { Swap(); });
    const Run run = Divide(kLaterRun, true, "-B");
    EXPECT_EQ(run.code, -1) << run.out;
    EXPECT_EQ(run.out, std::string(row.resumes) + (row.swaps != 0 ? prompt : "") +
                           "Div.targetfile =B:BIG.003  <-  Source file    =A:\\BIG.BIN\r" +
                           "File [A:\\BIG.BIN] divide complited\t\t\t\t\t\n");
    EXPECT_EQ(sim_.KeysLeft(), 0u);
    EXPECT_TRUE(SimPlatform::ReadFile(B("BIG.003")) == whole.at("BIG.003"))
        << "the resumed piece differs from the uninterrupted run's";
    fs::remove_all(shelf_);
    fs::create_directories(shelf_);
  }
}

// Piece 1 cut short on the medium (a power cut before its data was on it):
// nothing is kept, and the new piece 1 has the room the old one held.
TEST_F(RemovableResumeTest, APieceOneCutShortGivesItsRoomToTheNewOne) {
  const Files whole = Whole();
  for (const size_t length : {size_t{1024}, size_t{5000}}) {
    SCOPED_TRACE(length);
    fs::remove_all(sim_.DriveDir('B'));
    fs::create_directories(sim_.DriveDir('B'));
    SimPlatform::WriteFile(B("BIG.001"), Cut(whole.at("BIG.001"), length));
    sim_.SetCapacity('B', 101 * 1024);
    sim_.AddKey(' ');  // abort at the prompt for the second medium
    const Run run = Divide(kLaterRun, true, "-B");
    EXPECT_EQ(run.out.find("Resuming after"), std::string::npos) << run.out;
    std::string want = whole.at("BIG.001");
    SetHeaderDivideTime(reinterpret_cast<uint8_t*>(&want[0]), kLaterRun);
    EXPECT_TRUE(SimPlatform::ReadFile(B("BIG.001")) == want)
        << "BIG.001 differs from the uninterrupted run's but for its time of dividing";
    EXPECT_EQ(sim_.KeysLeft(), 0u);
  }
}

// A later piece cut short before its header: where it begins cannot be
// told, so the run is refused and the medium left as it is.
TEST_F(RemovableResumeTest, ALaterPieceCutBeforeItsHeaderIsRefused) {
  const Files whole = Whole();
  fs::remove_all(sim_.DriveDir('B'));
  fs::create_directories(sim_.DriveDir('B'));
  SimPlatform::WriteFile(B("BIG.003"), Cut(whole.at("BIG.003"), 512));
  sim_.SetFreeBytes('B', {400 * 1024});
  const Run run = Divide(kLaterRun, true, "-B");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out,
            "Cannot resume: 'B:BIG.003' was cut short before its header; put in the medium with "
            "'B:BIG.002'.\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(sim_.DriveDir('B')), fs::directory_iterator()), 1);
  EXPECT_TRUE(SimPlatform::ReadFile(B("BIG.003")) == Cut(whole.at("BIG.003"), 512));
}

TEST_F(RemovableResumeTest, RecoveryPiecesNeedTheEarlierMediaWhenSizedByFreeSpace) {
  const Files whole = Whole(1);
  ASSERT_EQ(whole.size(), 4u);
  fs::remove_all(sim_.DriveDir('B'));
  fs::create_directories(sim_.DriveDir('B'));
  SimPlatform::WriteFile(B("BIG.002"), whole.at("BIG.002"));
  sim_.SetFreeBytes('B', {2048, 400 * 1024});
  const Run run = Divide(kLaterRun, true, "-B", 1);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out,
            "Cannot resume with recovery pieces: the pieces on the earlier media are needed for "
            "them.\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(sim_.DriveDir('B')), fs::directory_iterator()), 1);
  EXPECT_TRUE(SimPlatform::ReadFile(B("BIG.002")) == whole.at("BIG.002"));
}

// With a fixed piece size the pieces on the earlier media have the plan's
// lengths, and their parity comes from the source's bytes: the recovery
// piece is the uninterrupted run's.
TEST_F(RemovableResumeTest, FixedSizeRecoveryPiecesMadeWithoutTheEarlierMedia) {
  sim_.SetFreeBytes('B', {1ULL << 36});
  const auto divide = [&](uint32_t now, bool resume) {
    sim_.SetNow(now);
    JobRecords r;
    const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = 64;
    r.extras.recovery = 1;
    r.extras.resume = resume;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    const int code = DivideToExit(job);
    return Run{code, sim_.TakeOutput()};
  };
  ASSERT_EQ(divide(kFirstRun, false).code, -1);
  Files whole;
  for (const auto& e : fs::directory_iterator(sim_.DriveDir('B')))
    whole[e.path().filename().string()] = SimPlatform::ReadFile(e.path().string());
  ASSERT_EQ(whole.size(), 5u);  // 4 pieces of 64 KB and less, and BIG.R01
  // The medium in the drive: .002 whole, .003 cut short; .001 went with
  // the earlier medium.
  fs::remove_all(sim_.DriveDir('B'));
  fs::create_directories(sim_.DriveDir('B'));
  SimPlatform::WriteFile(B("BIG.002"), whole.at("BIG.002"));
  SimPlatform::WriteFile(B("BIG.003"), Cut(whole.at("BIG.003"), 7000));
  const Run run = divide(kLaterRun, true);
  EXPECT_EQ(run.code, -1) << run.out;
  EXPECT_EQ(run.out.find("Resuming after 'B:BIG.002' (2 pieces kept).\n"), 0u) << run.out;
  for (const char* name : {"BIG.002", "BIG.003", "BIG.004", "BIG.R01"}) {
    EXPECT_TRUE(SimPlatform::ReadFile(B(name)) == whole.at(name)) << name << " differs";
  }
  EXPECT_FALSE(fs::exists(B("BIG.001")));
}

}  // namespace
}  // namespace karv
