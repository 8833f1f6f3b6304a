// Sets divided from a stream (standard input): each piece holds its own end
// in its size fields, the last the whole size; combine, the set test, the
// list and the repair rebuild them byte for byte and refuse one that falls
// short.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/divided_name.h"
#include "app/job.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_check.h"
#include "combine/piece_set_list.h"
#include "combine/piece_set_test_support.h"
#include "combine/repair.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/place_record.h"
#include "pieceset/stream_size.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::PatternBytes;
using Files = std::map<std::string, std::string>;

constexpr size_t kPiece = 4 * 1024;  // the pieces' data: -4 KB each

uint8_t* BlockOf(std::string& piece) { return reinterpret_cast<uint8_t*>(&piece[0]); }

// The simulated platform whose standard input fails a read once `budget`
// bytes of it were read (-1: never).
class StreamSim : public sim_test::BlockKeepingSim {
 public:
  int64_t ReadHandle(int handle, void* buffer, size_t n) override {
    if (!IsStream(handle) || budget < 0) return SimPlatform::ReadHandle(handle, buffer, n);
    if (budget == 0) {
      NoteStreamFailed(handle);
      return -1;
    }
    const size_t take = n < static_cast<size_t>(budget) ? n : static_cast<size_t>(budget);
    const int64_t got = SimPlatform::ReadHandle(handle, buffer, take);
    if (got > 0) budget -= got;
    return got;
  }
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    return sim_test::WriteWithinBudget(*this, write_budget, handle, buffer, n);
  }
  int64_t budget = -1;
  int64_t write_budget = -1;  // bytes the target takes before it is full
};

class StreamSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.AddDrive('B');
    sim_.SetFreeBytes('A', {1ULL << 36});
    sim_.SetFreeBytes('B', {1ULL << 36});
    fs::create_directories(sim_.DriveDir('A') + "/OUT");
  }
  std::string B(const std::string& name) const { return sim_.DriveDir('B') + "/" + name; }
  std::string Out() const { return sim_.DriveDir('A') + "/OUT/DATA.BIN"; }

  // Divides `data` given on standard input; *code the run's exit code (-1
  // for a complete divide), *out its lines.
  Files Divide(const std::string& data, int recovery, int* code, std::string* out,
               const char* name = "DATA.BIN") {
    Lay(Files());
    const std::string input = sim_.Root() + "/stdin";
    SimPlatform::WriteFile(input, data);
    sim_.SetInput(input);
    JobRecords r;
    SetGivenFileName(&r.extras, name);
    r.extras.recovery = recovery;
    r.extras.verify = verify_;
    const char* argv[] = {"karv", "-", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths, r.extras);
    r.settings.fixed_piece_size = true;
    r.settings.divide_size = kPiece / 1024;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    *code = DivideToExit(job);
    *out = sim_.TakeOutput();
    Files files;
    for (const auto& entry : fs::directory_iterator(sim_.DriveDir('B'))) {
      files[entry.path().filename().string()] = SimPlatform::ReadFile(entry.path().string());
      fs::remove(entry.path());
    }
    return files;
  }
  Files Divide(const std::string& data, int recovery = 0) {
    int code = 0;
    std::string out;
    Files files = Divide(data, recovery, &code, &out);
    EXPECT_EQ(code, -1) << out;
    return files;
  }
  void Lay(const Files& files) {
    fs::remove_all(sim_.DriveDir('B'));
    fs::create_directories(sim_.DriveDir('B'));
    for (const auto& f : files) SimPlatform::WriteFile(B(f.first), f.second);
    fs::remove(Out());
  }
  struct Seen {
    int code;
    std::string out;
    std::string output;
  };
  Seen Run(const std::function<int(const Job&)>& fn) {
    JobRecords r;
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    int result = -2;
    const int ended = RunToExit([&] { result = fn(job); });
    return Finish(ended == -1 ? result : 100 + ended);
  }
  Seen Combine() {
    JobRecords r;
    const char* argv[] = {"karv", "B:\\DATA.001", "A:\\OUT", "-CB"};
    ParseCommandLine(4, argv, r.settings, r.paths);
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    return Finish(CombineAsEntry(job));
  }
  Seen Test() {
    return Run([](const Job& j) { return TestPieceSet(j, "B:\\DATA.001"); });
  }
  Seen Finish(int code) {
    Seen seen{code, sim_.TakeOutput(), ""};
    if (fs::exists(Out())) seen.output = SimPlatform::ReadFile(Out());
    return seen;
  }

  StreamSim sim_;
  bool verify_ = false;
};

std::string PieceName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "DATA.%03d", n);
  return name;
}

TEST_F(StreamSetTest, PiecesHoldTheirEndsTheLastTheWholeSize) {
  struct Row {
    size_t size;
    size_t pieces;
  };
  const Row rows[] = {
      {0, 1},               // empty input: one piece of header only
      {kPiece - 1, 1},      // within one piece
      {kPiece, 1},          // exactly one piece
      {2 * kPiece, 2},      // exactly at a piece boundary
      {2 * kPiece + 1, 3},  // one byte past it
      {10 * 1024 + 77, 3},  // the last piece part full
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    const std::string data = PatternBytes(row.size, 5);
    Files set = Divide(data);
    ASSERT_EQ(set.size(), row.pieces);
    uint64_t at = 0;
    for (size_t i = 1; i <= row.pieces; ++i) {
      std::string& piece = set[PieceName(static_cast<int>(i))];
      SCOPED_TRACE(i);
      const uint8_t* h = BlockOf(piece);
      const uint64_t length = piece.size() - kPieceHeaderSize;
      EXPECT_EQ(length, i < row.pieces ? kPiece : row.size - at);
      EXPECT_EQ(GetHeaderPieceNumber(h), i == row.pieces ? kLastPieceNumber : i);
      EXPECT_TRUE(IsStreamPiece(h));
      PlaceRecord place = {};
      ASSERT_TRUE(ReadPlaceRecord(h, &place));
      EXPECT_EQ(place.data_offset, at);
      at += length;
      EXPECT_EQ(GetHeaderSize64(h), at);
      EXPECT_TRUE(PieceSizeFitsSet(h, row.size));
      EXPECT_EQ(GetHeaderAttributes(h), 0x20);
      StampRecord stamp = {};
      ASSERT_TRUE(ReadStampRecord(h, &stamp));
      EXPECT_EQ(stamp.mode, 0600u);
    }
    EXPECT_EQ(at, row.size);
    Lay(set);
    const Seen combined = Combine();
    EXPECT_EQ(combined.code, -1) << combined.out;  // returned: complete
    EXPECT_TRUE(combined.output == data);
    const Seen tested = Test();
    EXPECT_EQ(tested.code, 0) << tested.out;
    EXPECT_NE(tested.out.find("Set intact: combine rebuilds 'DATA.BIN', " +
                              std::to_string(row.size) + " bytes.\n"),
              std::string::npos)
        << tested.out;
  }
}

TEST_F(StreamSetTest, ASetThatFallsShortIsRefused) {
  const std::string data = PatternBytes(10 * 1024 + 77, 9);
  const Files set = Divide(data);
  ASSERT_EQ(set.size(), 3u);
  // The last piece lost: nothing says the set ended at piece 2.
  Files cut = set;
  cut.erase("DATA.003");
  Lay(cut);
  Seen combined = Combine();
  EXPECT_EQ(combined.code, 1);
  EXPECT_NE(combined.out.find("There is no combining source file. 'B:\\DATA.003'"),
            std::string::npos)
      << combined.out;
  EXPECT_TRUE(combined.output.empty());
  Seen tested = Test();
  EXPECT_NE(tested.code, 0);
  EXPECT_NE(tested.out.find("Set not intact: 1 missing.\n"), std::string::npos) << tested.out;
  // A middle piece's data cut short: its CRC, and its end, no longer agree.
  Files shorter = set;
  shorter["DATA.002"].resize(shorter["DATA.002"].size() - 1);
  Lay(shorter);
  combined = Combine();
  EXPECT_NE(combined.code, 0);
  tested = Test();
  EXPECT_NE(tested.code, 0) << tested.out;
}

TEST_F(StreamSetTest, RecoveryPiecesRebuildALostPiece) {
  const std::string data = PatternBytes(10 * 1024 + 77, 3);
  Files set = Divide(data, 2);
  ASSERT_EQ(set.size(), 5u);
  // Written after the last piece, the recovery pieces hold the whole size.
  EXPECT_EQ(GetHeaderSize64(BlockOf(set["DATA.R01"])), data.size());
  for (const char* lost : {"DATA.001", "DATA.002", "DATA.003"}) {
    SCOPED_TRACE(lost);
    Files without = set;
    without.erase(lost);
    Lay(without);
    const Seen combined = Combine();
    EXPECT_EQ(combined.code, -1) << combined.out;
    EXPECT_TRUE(combined.output == data);
    // The repair writes the piece back as the divide wrote it.
    Lay(without);
    const Seen repaired = Run([](const Job& j) { return RepairPieceSet(j, "B:\\DATA.001"); });
    EXPECT_EQ(repaired.code, 0) << repaired.out;
    EXPECT_TRUE(SimPlatform::ReadFile(B(lost)) == set[lost]);
  }
}

// Each piece on a medium of its own: the whole size comes with the last one.
TEST_F(StreamSetTest, PiecesOnMediaOneAfterAnotherCombine) {
  const std::string data = PatternBytes(10 * 1024 + 77, 6);
  const Files set = Divide(data);
  ASSERT_EQ(set.size(), 3u);
  sim_.AddDrive('B', true);
  const auto medium = [this, &set](int n) {
    Files one;
    one[PieceName(n)] = set.at(PieceName(n));
    Lay(one);
  };
  medium(1);
  sim_.AddKey('x', [&medium] { medium(2); });
  sim_.AddKey('x', [&medium] { medium(3); });
  const Seen combined = Combine();
  EXPECT_EQ(combined.code, -1) << combined.out;
  EXPECT_TRUE(combined.output == data);
  // The last medium lost: the set falls short.
  medium(1);
  sim_.AddKey('x', [&medium] { medium(2); });
  sim_.AddKey(' ');
  const Seen cut = Combine();
  EXPECT_EQ(cut.code, 1) << cut.out;
  EXPECT_TRUE(cut.output.empty() || cut.output.size() < data.size());
}

// With recovery pieces too, on media one after another: the table, on the
// last medium, or the last piece gives the whole size.
TEST_F(StreamSetTest, PiecesWithRecoveryOnMediaOneAfterAnotherCombine) {
  const std::string data = PatternBytes(10 * 1024 + 77, 12);
  const Files set = Divide(data, 2);
  ASSERT_EQ(set.size(), 5u);
  sim_.AddDrive('B', true);
  const std::vector<std::vector<std::string>> media = {
      {"DATA.001"}, {"DATA.002"}, {"DATA.003", "DATA.R01", "DATA.R02"}};
  const auto medium = [this, &set, &media](size_t n) {
    Files on;
    for (const std::string& name : media[n]) on[name] = set.at(name);
    Lay(on);
  };
  medium(0);
  sim_.AddKey('x', [&medium] { medium(1); });
  sim_.AddKey('x', [&medium] { medium(2); });
  const Seen combined = Combine();
  EXPECT_EQ(combined.code, -1) << combined.out;
  EXPECT_TRUE(combined.output == data);
  // Piece 2 lost with its medium: skipped, it is rebuilt.
  const std::vector<std::vector<std::string>> left = {{"DATA.001"},
                                                      {"DATA.003", "DATA.R01", "DATA.R02"}};
  const auto medium_left = [this, &set, &left](size_t n) {
    Files on;
    for (const std::string& name : left[n]) on[name] = set.at(name);
    Lay(on);
  };
  medium_left(0);
  sim_.AddKey('x', [&medium_left] { medium_left(1); });
  sim_.AddKey(' ');
  const Seen rebuilt = Combine();
  EXPECT_EQ(rebuilt.code, -1) << rebuilt.out;
  EXPECT_TRUE(rebuilt.output == data);
  EXPECT_EQ(sim_.KeysLeft(), 0u);
}

// A medium that fills up within a piece: what it did not take of the block
// goes first into the next piece, on the next medium.
TEST_F(StreamSetTest, AMediumFullWithinAPieceCarriesTheRestOn) {
  const std::string data = PatternBytes(150 * 1024 + 7, 2);
  const std::string input = sim_.Root() + "/stdin";
  SimPlatform::WriteFile(input, data);
  sim_.SetInput(input);
  sim_.AddDrive('B', true);
  const std::string shelf = sim_.Root() + "/shelf";
  fs::create_directories(shelf);
  // 101 KB said free, but the medium takes the header and 70 KB + 500 only.
  sim_.write_budget = 1024 + 70 * 1024 + 500;
  sim_.SetFreeBytes('B', {101 * 1024, 0, 0, 400 * 1024});
  sim_.AddKey('\r', [&] {
    fs::rename(B("DATA.001"), shelf + "/DATA.001");
    sim_.write_budget = -1;
  });
  JobRecords r;
  SetGivenFileName(&r.extras, "DATA.BIN");
  const char* argv[] = {"karv", "-", "B:\\", "-B"};
  ParseCommandLine(4, argv, r.settings, r.paths, r.extras);
  sim_.TakeOutput();
  const Job job = r.On(sim_);
  ASSERT_EQ(DivideToExit(job), -1) << sim_.TakeOutput();
  Files set;
  set["DATA.001"] = SimPlatform::ReadFile(shelf + "/DATA.001");
  set["DATA.002"] = SimPlatform::ReadFile(B("DATA.002"));
  EXPECT_EQ(set["DATA.001"].size(), kPieceHeaderSize + 70 * 1024 + 500);
  EXPECT_TRUE(set["DATA.001"].substr(kPieceHeaderSize) + set["DATA.002"].substr(kPieceHeaderSize) ==
              data);
  EXPECT_EQ(GetHeaderPieceNumber(BlockOf(set["DATA.001"])), 1);
  EXPECT_EQ(GetHeaderSize64(BlockOf(set["DATA.001"])), 70 * 1024 + 500u);
  EXPECT_EQ(GetHeaderPieceNumber(BlockOf(set["DATA.002"])), kLastPieceNumber);
  EXPECT_EQ(GetHeaderSize64(BlockOf(set["DATA.002"])), data.size());
  sim_.AddDrive('B', false);
  Lay(set);
  const Seen combined = Combine();
  EXPECT_EQ(combined.code, -1) << combined.out;
  EXPECT_TRUE(combined.output == data);
}

// Read back wrong, a stream's piece cannot be written again: its bytes are gone.
TEST_F(StreamSetTest, APieceReadBackWrongEndsTheDivide) {
  verify_ = true;
  const std::string data = PatternBytes(10 * 1024 + 77, 8);
  EXPECT_EQ(Divide(data).size(), 3u);  // read back right: as without --verify
  sim_.FlipOnReadBack(1);
  int code = 0;
  std::string out;
  Divide(data, 0, &code, &out);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("Failure on verifying target file.  'B:\\DATA.001'\n"), std::string::npos)
      << out;
}

TEST_F(StreamSetTest, RefusalsComeBeforeAnythingIsReadOrWritten) {
  struct Row {
    const char* what;
    const char* name;
    bool terminal;
    const char* line;
  };
  const Row rows[] = {
      {"no --name", nullptr, false,
       "karv: dividing standard input needs --name=NAME, the file's name in the set "
       "(see karv --help)\n"},
      {"a terminal", "DATA.BIN", true,
       "karv: standard input is a terminal; pipe the data to divide into karv "
       "(see karv --help)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string input = sim_.Root() + "/stdin";
    SimPlatform::WriteFile(input, "data");
    sim_.SetInput(input, row.terminal);
    JobRecords r;
    SetGivenFileName(&r.extras, row.name);
    const char* argv[] = {"karv", "-", "B:\\", "-B"};
    ParseCommandLine(4, argv, r.settings, r.paths, r.extras);
    sim_.TakeOutput();
    const Job job = r.On(sim_);
    EXPECT_EQ(DivideToExit(job), 1);
    EXPECT_EQ(sim_.TakeOutput(), row.line);
    EXPECT_TRUE(fs::is_empty(sim_.DriveDir('B')));
  }
}

TEST_F(StreamSetTest, AReadErrorNamesThePiecesWritten) {
  const std::string data = PatternBytes(5 * kPiece, 4);
  sim_.budget = 2 * kPiece + 100;  // fails within piece 3
  int code = 0;
  std::string out;
  const Files set = Divide(data, 0, &code, &out);
  EXPECT_EQ(code, 1);
  const std::string tail =
      "Failure on reading the source stream.  '-'\n"
      "Pieces written: 'B:\\DATA.001' to 'B:\\DATA.002'.\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
  EXPECT_EQ(set.size(), 2u);  // the piece it stopped in is gone
  // Failing at the read ahead after a full piece.
  sim_.budget = kPiece;
  Divide(data, 0, &code, &out);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("Failure on reading the source stream.  '-'\nNo piece was written.\n"),
            std::string::npos)
      << out;
}

// Under --verify onto a fixed drive a piece is read back while the next is
// written: a stream that stops names only the pieces whose read-back was
// judged, never the one before the piece it stopped in.
TEST_F(StreamSetTest, UnderVerifyAStopNamesOnlyThePiecesReadBack) {
  verify_ = true;
  const std::string data = PatternBytes(5 * kPiece, 4);
  const std::string past_999 = PatternBytes(999 * kPiece + 1, 6);
  const struct {
    const char* what;
    const std::string& data;
    int64_t budget;
    const char* tail;
    size_t files;  // on the drive: the unnamed piece stays, whole
  } rows[] = {
      {"within piece 3", data, 2 * kPiece + 100,
       "Failure on reading the source stream.  '-'\n"
       "Pieces written: 'B:\\DATA.001'.\n",
       2},
      {"within piece 2", data, kPiece + 100,
       "Failure on reading the source stream.  '-'\n"
       "No piece was written.\n",
       1},
      {"past the last number", past_999, -1,
       "Too many pieces: the set would need more than 999 pieces.  'B:\\DATA.999'\n"
       "Pieces written: 'B:\\DATA.001' to 'B:\\DATA.997'.\n",
       998},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    sim_.budget = row.budget;
    int code = 0;
    std::string out;
    const Files set = Divide(row.data, 0, &code, &out);
    EXPECT_EQ(code, 1);
    const std::string tail = row.tail;
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(set.size(), row.files);
  }
}

// The last number's piece written, a stream that goes on has no set: what
// was written must not read as a whole set of a shorter file.
TEST_F(StreamSetTest, AStreamPastTheLastNumberLeavesNoSet) {
  const std::string data = PatternBytes(999 * kPiece + 1, 6);
  int code = 0;
  std::string out;
  const Files set = Divide(data, 0, &code, &out);
  EXPECT_EQ(code, 1);
  const std::string tail =
      "Too many pieces: the set would need more than 999 pieces.  'B:\\DATA.999'\n"
      "Pieces written: 'B:\\DATA.001' to 'B:\\DATA.998'.\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out.substr(out.size() - 300);
  EXPECT_EQ(set.size(), 998u);
  EXPECT_EQ(set.count("DATA.999"), 0u);
  Lay(set);
  Seen tested = Test();
  EXPECT_NE(tested.code, 0) << tested.out;
  EXPECT_NE(tested.out.find("Set not intact: 1 missing.\n"), std::string::npos) << tested.out;
  EXPECT_NE(Combine().code, -1);
}

// Cut short (a full medium, a power cut), a stream's piece claims the end a
// full one would have: it reads as damaged, not as a set's end.
TEST_F(StreamSetTest, APieceCutShortDoesNotEndTheSet) {
  const std::string data = PatternBytes(999 * kPiece, 7);
  sim_.write_budget =
      static_cast<int64_t>(998 * (kPieceHeaderSize + kPiece) + kPieceHeaderSize + 10);
  int code = 0;
  std::string out;
  Files set = Divide(data, 0, &code, &out);
  EXPECT_EQ(code, 1) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  sim_.write_budget = -1;
  ASSERT_EQ(set.size(), 999u) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  std::string& cut = set["DATA.999"];
  ASSERT_GE(cut.size(), kPieceHeaderSize);
  EXPECT_EQ(GetHeaderPieceNumber(BlockOf(cut)), kLastPieceNumber);
  EXPECT_EQ(GetHeaderSize64(BlockOf(cut)), data.size());
  Lay(set);
  Seen tested = Test();
  EXPECT_NE(tested.code, 0) << tested.out;
  EXPECT_EQ(tested.out.find("Set intact"), std::string::npos) << tested.out;
}

// A stream's bytes are gone once read: onto removable media its parity is
// the running one, of one group, and the limit of 255 pieces stays.
TEST_F(StreamSetTest, OntoRemovableMediaAStreamStillStopsAt255Pieces) {
  sim_.AddDrive('B', true);
  int code = 0;
  std::string out;
  const Files files = Divide(PatternBytes(260 * kPiece, 3), 2, &code, &out);
  EXPECT_EQ(code, 1);
  const std::string end =
      "\nToo many pieces for 2 recovery pieces: data and recovery pieces together are at most "
      "255.  'B:\\DATA.254'\n";
  ASSERT_GE(out.size(), end.size()) << out;
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  EXPECT_EQ(files.size(), 253u);
  EXPECT_EQ(files.count("DATA.253"), 1u);
  EXPECT_EQ(files.count("DATA.R01"), 0u);
}

}  // namespace
}  // namespace karv
