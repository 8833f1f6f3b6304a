#include "combine/combine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "app/run_settings.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_test_support.h"
#include "pieceset/piece_header.h"
#include "platform/dos_codes.h"
#include "platform/platform.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::HeaderBlock;
using testing_sets::PatternBytes;
using testing_sets::PieceContents;
using testing_sets::SetIdentity;

const std::string kBlank77 = std::string(77, ' ') + "\r\x1bM";

std::string PieceLine(const std::string& piece, const std::string& output, bool bar) {
  return "Cmb_source file=" + piece + "  ->  Target file   =" + output + (bar ? "\n" : "\r");
}

std::string Done(const std::string& output) {
  return "File[" + output + "] is complited on combining.\t\t\t\t\t\n";
}

std::string Bar(uint64_t done, uint64_t all, int stars, const char* end) {
  char line[128];
  std::snprintf(line, sizeof line, "%10llu/%10llu   %s%s", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(all), std::string(stars, '*').c_str(), end);
  return line;
}

size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The simulated platform with scripted faults: reads of one named piece that
// fail after its header, short or failed writes, a lost directory entry, and
// a record of the read sizes asked for.
class FaultySim : public SimPlatform {
 public:
  std::string fail_read_of;   // piece name part whose data reads fail
  int write_result = 0;       // 0: normal; 1: short; 2: failure
  int64_t write_budget = -1;  // with write_result 0: bytes written before writes fail
  bool lose_entries = false;
  std::set<size_t> read_sizes;
  std::set<size_t> copy_sizes;
  std::vector<std::pair<uint64_t, uint64_t>> reserved;  // offset and length set aside
  std::vector<std::string> opened;                      // every path opened for reading

  std::function<void(const char*)> after_open;  // called on each open for reading
  std::string no_descriptor_for;  // piece name part whose opens find no descriptor left
  int OpenRead(const char* path) override {
    opened.push_back(path);
    if (after_open) after_open(path);
    if (!no_descriptor_for.empty() && std::strstr(path, no_descriptor_for.c_str()) != nullptr) {
      open_error_ = dos_error::kTooManyOpenFiles;
      return 0;
    }
    int fd = SimPlatform::OpenRead(path);
    if (!fail_read_of.empty() && std::strstr(path, fail_read_of.c_str()) != nullptr) {
      failing_fd_ = fd;
      reads_on_failing_ = 0;
    }
    return fd;
  }
  int64_t ReadHandle(int handle, void* buffer, size_t n) override {
    read_sizes.insert(n);
    if (handle == failing_fd_ && reads_on_failing_++ >= 1) return -1;
    return SimPlatform::ReadHandle(handle, buffer, n);
  }
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    if (write_result == 1) return SimPlatform::WriteHandle(handle, buffer, n / 2);
    if (write_result == 2) return -1;
    return sim_test::WriteWithinBudget(*this, write_budget, handle, buffer, n);
  }
  // A kernel copy fails where its read or write would (EIO, ENOSPC); the
  // combine then goes on by the counted reads and writes above.
  int64_t CopyHandles(int from, int to, size_t n) override {
    copy_sizes.insert(n);
    if (from == failing_fd_ || write_result != 0 || write_budget >= 0) return -1;
    return SimPlatform::CopyHandles(from, to, n);
  }
  // A hook after each delete and each look at a name (a link planted
  // before the next call); deletes of names holding
  // fail_delete_of fail.
  std::function<void(const char*)> after_probe;
  std::string fail_delete_of;
  int Delete(const char* path) override {
    if (!fail_delete_of.empty() && std::strstr(path, fail_delete_of.c_str()) != nullptr) return 5;
    const int rc = SimPlatform::Delete(path);
    if (after_probe) after_probe(path);
    return rc;
  }
  // The existence check of the output's name is a look: the hook runs after
  // it as well.
  bool NameTaken(const char* path) override {
    const bool taken = SimPlatform::NameTaken(path);
    if (after_probe) after_probe(path);
    return taken;
  }
  // Creates (the existence probe's and the output's) of names holding
  // fail_create_in fail with create_error, as a read-only folder or a
  // process out of descriptors fails them.
  std::string fail_create_in;
  int create_error = 0;
  bool CreateFails(const char* path) const {
    return !fail_create_in.empty() && std::strstr(path, fail_create_in.c_str()) != nullptr;
  }
  int CreateNew(const char* path) override {
    return CreateFails(path) ? create_error : SimPlatform::CreateNew(path);
  }
  int CreateExclusive(const char* path, int* handle) override {
    return CreateFails(path) ? create_error : SimPlatform::CreateExclusive(path, handle);
  }
  int FindFirst(const char* pattern, uint8_t mask, FindData* out) override {
    if (lose_entries) return 2;
    return SimPlatform::FindFirst(pattern, mask, out);
  }
  void ReserveSpace(int handle, uint64_t offset, uint64_t n) override {
    reserved.push_back({offset, n});
    SimPlatform::ReserveSpace(handle, offset, n);
  }
  int CloseHandle(int handle) override {
    if (handle == failing_fd_) failing_fd_ = -1;
    return SimPlatform::CloseHandle(handle);
  }

 private:
  int failing_fd_ = -1;
  int reads_on_failing_ = 0;
};

class CombineTest : public ::testing::Test {
 protected:
  FaultySim sim;
  std::string a = sim.DriveDir('A');

  void SetUp() override {
    fs::create_directories(a + "/SET");
    fs::create_directories(a + "/OUT");
  }

  // Host path of a file in drive A:'s folder SET or OUT.
  std::string Set(const std::string& name) { return a + "/SET/" + name; }
  std::string Out(const std::string& name) { return a + "/OUT/" + name; }

  void WritePieces(const std::string& dir, const std::vector<std::string>& pieces,
                   const std::string& base = "DATA") {
    for (size_t i = 0; i < pieces.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%s.%03zu", base.c_str(), i + 1);
      SimPlatform::WriteFile(dir + name, pieces[i]);
    }
  }

  // The command line karv SOURCE TARGET OPTIONS into the records of a new
  // job, without its trace lines.
  void Args(const char* source, const char* target, const char* options = "-C") {
    records = JobRecords();
    const char* argv[] = {"karv", source, target, options};
    ParseCommandLine(4, argv, records.settings, records.paths);
    sim.TakeOutput();
  }

  // Runs the combine on that job: the exit code, or -1 when it returned
  // (result in *result).
  int Combine(int* result = nullptr) {
    const Job job = records.On(sim);
    return CombineAsEntry(job, result);
  }

  JobRecords records;

  static bool Exists(const std::string& host) { return fs::exists(host); }
};

TEST_F(CombineTest, OnePieceSetRestoresIdentityWithByteExactBar) {
  SetIdentity id;
  id.attributes = 0x21;
  std::string data = PatternBytes(100);
  WritePieces(a + "/SET", PieceContents(id, data, {100}));
  Args("A:\\SET\\DATA.001", "A:\\OUT");
  int result = 1;
  EXPECT_EQ(Combine(&result), -1);
  EXPECT_EQ(result, 0);

  const std::string output = "A:\\OUT\\DATA.LZH";
  std::string expected =
      PieceLine("A:\\SET\\DATA.001", output, true) +
      "Combined  /All    bytes 0---+---20----+---40----+---60----+---80----+--100\n" +
      Bar(0, 1124, 1, "\n") + Bar(0, 100, 1, "\r\x1b[1A") + Bar(100, 1124, 5, "\n") +
      Bar(100, 100, 51, "\r\x1b[1A") + "\n" + kBlank77 + kBlank77 + kBlank77 + Done(output);
  EXPECT_EQ(sim.Output(), expected);
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);

  uint16_t attributes = 0;
  ASSERT_EQ(sim.GetAttributes(output.c_str(), &attributes), 0);
  EXPECT_EQ(attributes & 0x01, 0x01);
  FindData entry;
  ASSERT_EQ(sim.FindFirst(output.c_str(), dos_attr::kAnyFile, &entry), 0);
  EXPECT_EQ(entry.time, id.time);
  EXPECT_EQ(entry.date, id.date);
  EXPECT_EQ(sim.LiveBlocks(), 0);
  // Combine leaves the output path in its own field (menu Go shows it) and
  // the source path as given.
  EXPECT_STREQ(records.paths.output_path, output.c_str());
  EXPECT_STREQ(records.paths.source_path, "A:\\SET\\DATA.001");
}

TEST_F(CombineTest, MissingLastMarkEndsWhenSizeReachedWithoutOpeningMore) {
  SetIdentity id;
  std::string data = PatternBytes(1524);
  WritePieces(a + "/SET", PieceContents(id, data, {1024, 500}, /*mark_last=*/false));
  SimPlatform::WriteFile(Set("DATA.003"), HeaderBlock(id, 1524, 3) + "must not be appended");
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), -1);
  const std::string output = "A:\\OUT\\DATA.LZH";
  EXPECT_EQ(sim.Output(), PieceLine("A:\\SET\\DATA.001", output, false) +
                              PieceLine("A:\\SET\\DATA.002", output, false) + Done(output));
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
}

// A last-piece mark that comes before the recorded size is reached (a piece
// lost its data) is no complete combine: exit 1, the output kept.
TEST_F(CombineTest, FirstPieceOfAPlainSetIsOpenedOnce) {
  // The set start reads piece 1's header and the loop reads on from there;
  // the header choice does not read it again. Given by its name or by the
  // set's base, piece 1 is opened once and piece 2 once by the choice and
  // once for its data.
  SetIdentity id;
  std::string data = PatternBytes(1524);
  WritePieces(a + "/SET", PieceContents(id, data, {1024, 500}));
  for (const char* given : {"A:\\SET\\DATA.001", "A:\\SET\\DATA"}) {
    SimPlatform::RemoveTree(Out("DATA.LZH"));
    Args(given, "A:\\OUT", "-CB");
    sim.opened.clear();
    int result = 1;
    EXPECT_EQ(Combine(&result), -1) << given;
    EXPECT_EQ(result, 0) << given;
    EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data) << given;
    int first = 0, second = 0;
    for (const std::string& path : sim.opened) {
      if (path.find("DATA.001") != std::string::npos) ++first;
      if (path.find("DATA.002") != std::string::npos) ++second;
    }
    EXPECT_EQ(first, 1) << given;
    EXPECT_EQ(second, 2) << given;
  }
}

TEST_F(CombineTest, LastMarkBeforeTheSizeIsReachedIsNoSuccess) {
  SetIdentity id;
  std::string data = PatternBytes(1524);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 500});
  pieces[1] = pieces[1].substr(0, kPieceHeaderSize + 100);  // the last piece lost 400 bytes
  WritePieces(a + "/SET", pieces);
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 1);
  const std::string output = "A:\\OUT\\DATA.LZH";
  EXPECT_EQ(sim.Output(),
            PieceLine("A:\\SET\\DATA.001", output, false) +
                PieceLine("A:\\SET\\DATA.002", output, false) +
                "\nFailure on combinig: the pieces hold 1124 of the file's 1524 bytes.  '" +
                output + "'\nIncomplete file kept: '" + output + ".karv-partial'\n");
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH.karv-partial")), data.substr(0, 1124));
  EXPECT_FALSE(Exists(Out("DATA.LZH")));
}

// Each row damages one field in piece 2 of a 3-piece set: the difference is
// found from its header, before its data, the message names piece 1 and
// piece 2, and the output goes.
TEST_F(CombineTest, DifferingFieldOfALaterPieceStopsWithExitThree) {
  struct Row {
    const char* what;
    std::function<void(SetIdentity*)> change;
    std::function<void(uint8_t*)> patch;  // for damage beyond the identity
    const char* line;
  };
  const Row rows[] = {
      {"attributes", [](SetIdentity* s) { s->attributes = 0x21; }, nullptr,
       "Combining source files not corespond file's attribute.\t\t\t\n"},
      {"time", [](SetIdentity* s) { s->time += 1; }, nullptr,
       "Combining source files' time not corespond.\t\t\t\t\n"},
      {"date", [](SetIdentity* s) { s->date += 1; }, nullptr,
       "Combining souce files not corespond file's date.\t\t\t\n"},
      {"size", nullptr, [](uint8_t* b) { SetHeaderSize(b, GetHeaderSize(b) + 1); },
       "Combining source files' size not corespond.\t\t\t\n"},
      {"time of dividing", [](SetIdentity* s) { s->divide_time += 1; }, nullptr,
       "Combining source files' date&time at dividing not corespond.\t\n"},
      {"name", [](SetIdentity* s) { s->name = "DATA.LZX"; }, nullptr,
       "Combining source files' filename not corespond.\t\n"},
      {"name in other case", [](SetIdentity* s) { s->name = "data.lzh"; }, nullptr,
       "Combining source files' filename not corespond.\t\n"},
      {"name without its end", nullptr,
       [](uint8_t* b) { std::memset(b + kHeaderNameOffset, 'D', kHeaderNameSize); },
       "Combining source files' filename not corespond.\t\n"},
      {"time and name: the first is reported",
       [](SetIdentity* s) {
         s->time += 2;
         s->name = "OTHER";
       },
       nullptr, "Combining source files' time not corespond.\t\t\t\t\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    SetIdentity id;
    std::string data = PatternBytes(2348);
    std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
    SetIdentity other = id;
    if (row.change) row.change(&other);
    std::string header = HeaderBlock(other, 2348, 2);
    if (row.patch) row.patch(reinterpret_cast<uint8_t*>(&header[0]));
    pieces[1] = header + pieces[1].substr(kPieceHeaderSize);
    WritePieces(a + "/SET", pieces);
    Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
    EXPECT_EQ(Combine(), 3);
    const std::string output = "A:\\OUT\\DATA.LZH";
    EXPECT_EQ(sim.TakeOutput(), PieceLine("A:\\SET\\DATA.001", output, false) +
                                    PieceLine("A:\\SET\\DATA.002", output, false) + row.line +
                                    "'A:\\SET\\DATA.001'  <-> 'A:\\SET\\DATA.002'\n" +
                                    "Failure on combinig!\n");
    EXPECT_FALSE(Exists(Out("DATA.LZH")));
  }
}

// The last piece's header is compared too, before its data: a last piece of
// another set ends the combine with exit 3 and the output goes.
TEST_F(CombineTest, LastPieceHeaderIsComparedToo) {
  SetIdentity id;
  std::string data = PatternBytes(1500);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 476});
  SetIdentity other = id;
  other.divide_time += 7;
  pieces[1] = HeaderBlock(other, 1500, kLastPieceNumber) + pieces[1].substr(kPieceHeaderSize);
  WritePieces(a + "/SET", pieces);
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 3);
  const std::string output = "A:\\OUT\\DATA.LZH";
  EXPECT_EQ(sim.Output(), PieceLine("A:\\SET\\DATA.001", output, false) +
                              PieceLine("A:\\SET\\DATA.002", output, false) +
                              "Combining source files' date&time at dividing not corespond.\t\n"
                              "'A:\\SET\\DATA.001'  <-> 'A:\\SET\\DATA.002'\n"
                              "Failure on combinig!\n");
  EXPECT_FALSE(Exists(Out("DATA.LZH")));
}

// A piece of another set is judged by its header before its data: no bar is
// drawn for it and none of its bytes reach the output. A medium full after
// piece 1's data shows it: writing piece 2 would fail with exit 1.
TEST_F(CombineTest, PieceOfAnotherSetStopsBeforeItsData) {
  SetIdentity id;
  std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
  SetIdentity other = id;
  other.divide_time += 7;
  pieces[1] = HeaderBlock(other, 2348, 2) + pieces[1].substr(kPieceHeaderSize);
  WritePieces(a + "/SET", pieces);
  const std::string output = "A:\\OUT\\DATA.LZH";
  const std::string lines =
      "Combining source files' date&time at dividing not corespond.\t\n"
      "'A:\\SET\\DATA.001'  <-> 'A:\\SET\\DATA.002'\n"
      "Failure on combinig!\n";
  for (const char* options : {"-C", "-CG", "-CB", "-CGB"}) {
    SCOPED_TRACE(options);
    const bool bar = std::strchr(options, 'B') == nullptr;
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    sim.write_budget = 1024;
    Args("A:\\SET\\DATA.001", "A:\\OUT", options);
    EXPECT_EQ(Combine(), 3);
    const std::string out = sim.TakeOutput();
    const std::string tail = PieceLine("A:\\SET\\DATA.002", output, bar) + lines;
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.find(PieceLine("A:\\SET\\DATA.001", output, bar)), 0u);
    EXPECT_EQ(Count(out, "Combined  /All"), bar ? 1u : 0u);
    EXPECT_EQ(out.find("Failure on writing"), std::string::npos);
    EXPECT_FALSE(Exists(Out("DATA.LZH")));
    EXPECT_TRUE(fs::is_empty(a + "/OUT"));
  }
  sim.write_budget = -1;
}

// The difference line names piece 1 by the name it was found under: BASE.001,
// the DOS set's BASE.EXE, or a first piece given under a name of its own.
TEST_F(CombineTest, DifferenceLineNamesTheSetsFirstPieceAndTheDifferingOne) {
  struct Row {
    const char* first;  // piece 1's file name in SET
    const char* given;  // the source given
  };
  const Row rows[] = {
      {"DATA.001", "A:\\SET\\DATA.001"},
      {"DATA.EXE", "A:\\SET\\DATA"},
      {"DATA.ONE", "A:\\SET\\DATA.ONE"},
  };
  SetIdentity id;
  std::string data = PatternBytes(3372);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 1024, 300});
  SetIdentity other = id;
  other.name = "OTHER.LZH";
  pieces[2] = HeaderBlock(other, 3372, 3) + pieces[2].substr(kPieceHeaderSize);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.first);
    fs::remove_all(a + "/SET");
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/SET");
    fs::create_directories(a + "/OUT");
    WritePieces(a + "/SET", pieces);
    if (std::string(row.first) != "DATA.001") fs::rename(Set("DATA.001"), Set(row.first));
    Args(row.given, "A:\\OUT", "-CB");
    EXPECT_EQ(Combine(), 3);
    const std::string tail = std::string("Combining source files' filename not corespond.\t\n") +
                             "'A:\\SET\\" + row.first + "'  <-> 'A:\\SET\\DATA.003'\n" +
                             "Failure on combinig!\n";
    const std::string out = sim.TakeOutput();
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_TRUE(fs::is_empty(a + "/OUT"));
  }
}

// Pieces under each other's names (renamed out of order) carry all the set's
// fields; their numbers tell. Exit 3 before the piece's data is appended.
TEST_F(CombineTest, PieceUnderAnotherPiecesNameStopsWithExitThree) {
  SetIdentity id;
  std::string data = PatternBytes(3500);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 1024, 428});
  std::swap(pieces[1], pieces[2]);
  WritePieces(a + "/SET", pieces);
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 3);
  const std::string output = "A:\\OUT\\DATA.LZH";
  EXPECT_EQ(sim.Output(),
            PieceLine("A:\\SET\\DATA.001", output, false) +
                PieceLine("A:\\SET\\DATA.002", output, false) +
                "\nCombining source file is piece 3 of its set, not 2. 'A:\\SET\\DATA.002'\n"
                "Failure on combinig!\n");
  EXPECT_FALSE(Exists(Out("DATA.LZH")));
  // Without the check the pieces go in as named.
  sim.TakeOutput();
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CNB");
  EXPECT_EQ(Combine(), -1);
  EXPECT_EQ(
      SimPlatform::ReadFile(Out("DATA.LZH")),
      data.substr(0, 1024) + data.substr(2048, 1024) + data.substr(1024, 1024) + data.substr(3072));
}

// Data is never cut short: a last piece that holds more than the set
// recorded (padded in a transfer, say) gives an output that much longer.
TEST_F(CombineTest, MoreBytesThanRecordedAreKept) {
  SetIdentity id;
  std::string data = PatternBytes(1500);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 476});
  pieces[1] += std::string(52, '\x1a');
  WritePieces(a + "/SET", pieces);
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), -1);
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data + std::string(52, '\x1a'));
}

TEST_F(CombineTest, WithoutCheckAPieceOfAnotherSetIsAppendedSilently) {
  SetIdentity id;
  std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
  SetIdentity other = id;
  other.divide_time += 100;
  other.name = "OTHER.BIN";
  pieces[1] = HeaderBlock(other, 999999, 2) + pieces[1].substr(kPieceHeaderSize);
  WritePieces(a + "/SET", pieces);
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CNB");
  EXPECT_EQ(Combine(), -1);
  EXPECT_EQ(sim.Output().find("corespond"), std::string::npos);
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
}

// Without the check a piece with no header adds nothing and the combine
// goes on, as it always did.
TEST_F(CombineTest, ZeroBytePieceAddsNothingAndTheCombineGoesOn) {
  SetIdentity id;
  std::string data = PatternBytes(1524);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 0, 500});
  pieces[1] = "";  // not even a header
  WritePieces(a + "/SET", pieces);
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CN");
  EXPECT_EQ(Combine(), -1);
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
}

// With the check on, a later piece shorter than its header block is
// damaged, as the set test says: named, exit code 3, the output deleted.
TEST_F(CombineTest, LaterPieceShorterThanAHeaderIsDamaged) {
  SetIdentity id;
  std::string data = PatternBytes(2348);
  for (size_t cut : {size_t{0}, size_t{500}, size_t{kPieceHeaderSize - 1}}) {
    SCOPED_TRACE(cut);
    std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
    pieces[1].resize(cut);
    WritePieces(a + "/SET", pieces);
    Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
    EXPECT_EQ(Combine(), 3);
    const std::string output = "A:\\OUT\\DATA.LZH";
    EXPECT_EQ(sim.Output(), PieceLine("A:\\SET\\DATA.001", output, false) +
                                PieceLine("A:\\SET\\DATA.002", output, false) + "\n" +
                                "Combining source file is damaged (shorter than a header block). "
                                "'A:\\SET\\DATA.002'\n"
                                "Failure on combinig!\n");
    EXPECT_TRUE(fs::is_empty(a + "/OUT"));
  }
}

TEST_F(CombineTest, MissingPieceOnRemovableMediaIsAskedForUntilItComes) {
  sim.AddDrive('B', /*removable=*/true);
  std::string b = sim.DriveDir('B');
  SetIdentity id;
  std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
  SimPlatform::WriteFile(b + "/DATA.001", pieces[0]);
  SimPlatform::WriteFile(b + "/DATA.003", pieces[2]);
  std::string staged = sim.Root() + "/DATA.002";
  SimPlatform::WriteFile(staged, pieces[1]);
  sim.AddKey('\r');  // nothing changed yet: asked again
  sim.AddKey('\r', [&] { fs::rename(staged, b + "/DATA.002"); });
  Args("B:\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), -1);
  const std::string output = "A:\\OUT\\DATA.LZH";
  const std::string prompt =
      "There is no combining source file. 'B:\\DATA.002'\t\t\t\n"
      "Change media .            \n"
      "Restart[Return]  Abort[Space]              \n" +
      kBlank77 + kBlank77 + kBlank77;
  EXPECT_EQ(sim.Output(), PieceLine("B:\\DATA.001", output, false) + prompt + prompt +
                              PieceLine("B:\\DATA.002", output, false) +
                              PieceLine("B:\\DATA.003", output, false) + Done(output));
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
}

TEST_F(CombineTest, RetryThenSpaceAtTheMediaPromptEndsAndKeepsThePartialOutput) {
  sim.AddDrive('B', /*removable=*/true);
  std::string b = sim.DriveDir('B');
  SetIdentity id;
  std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
  SimPlatform::WriteFile(b + "/DATA.001", pieces[0]);
  sim.AddKey('\r');
  sim.AddKey(' ');
  Args("B:\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 1);
  const std::string prompt =
      "There is no combining source file. 'B:\\DATA.002'\t\t\t\n"
      "Change media .            \n"
      "Restart[Return]  Abort[Space]              \n";
  EXPECT_EQ(sim.Output(), PieceLine("B:\\DATA.001", "A:\\OUT\\DATA.LZH", false) + prompt +
                              kBlank77 + kBlank77 + kBlank77 + prompt +
                              "Incomplete file kept: 'A:\\OUT\\DATA.LZH.karv-partial'\n");
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH.karv-partial")), data.substr(0, 1024));
  EXPECT_FALSE(Exists(Out("DATA.LZH")));
}

TEST_F(CombineTest, MissingPieceOnAFixedDiskAbortsAndDeletesTheOutput) {
  SetIdentity id;
  std::vector<std::string> pieces = PieceContents(id, PatternBytes(2348), {1024, 1024, 300});
  SimPlatform::WriteFile(Set("DATA.001"), pieces[0]);
  SimPlatform::WriteFile(Set("DATA.003"), pieces[2]);
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 1);
  EXPECT_EQ(sim.Output(), PieceLine("A:\\SET\\DATA.001", "A:\\OUT\\DATA.LZH", false) +
                              "There is no combining source file. 'A:\\SET\\DATA.002'\t\t\t\n"
                              "Abort combining.    \n");
  EXPECT_FALSE(Exists(Out("DATA.LZH")));
}

TEST_F(CombineTest, FirstPieceMissing) {
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 1);
  EXPECT_EQ(sim.Output(), "No combining source file.  'A:\\SET\\DATA.001'\t\t\t\t\n");
  EXPECT_TRUE(fs::is_empty(a + "/OUT"));
}

// A set named for DOS has BASE.EXE for BASE.001: started from a later
// piece or by its base, combine takes it as piece 1 when it is the first
// piece of that divide.
TEST_F(CombineTest, DosSetStartsFromItsExeWhenBaseOneIsMissing) {
  SetIdentity id;
  std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
  WritePieces(a + "/SET", pieces);
  fs::rename(Set("DATA.001"), Set("DATA.EXE"));
  for (const char* given : {"A:\\SET\\DATA.002", "A:\\SET\\DATA"}) {
    SCOPED_TRACE(given);
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    Args(given, "A:\\OUT", "-CB");
    EXPECT_EQ(Combine(), -1);
    EXPECT_EQ(sim.Output().find(PieceLine("A:\\SET\\DATA.EXE", "A:\\OUT\\DATA.LZH", false)), 0u);
    EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
  }
  // The first piece of another divide under that name is not taken.
  SetIdentity other = id;
  other.divide_time += 60;
  SimPlatform::WriteFile(Set("DATA.EXE"), PieceContents(other, data, {1024, 1024, 300})[0]);
  fs::remove_all(a + "/OUT");
  fs::create_directories(a + "/OUT");
  Args("A:\\SET\\DATA.002", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 1);
  EXPECT_EQ(sim.Output(), "No combining source file.  'A:\\SET\\DATA.001'\t\t\t\t\n");
}

TEST_F(CombineTest, FirstPieceWithoutAWholeHeaderIsRefused) {
  SimPlatform::WriteFile(Set("DATA.001"), HeaderBlock(SetIdentity(), 10, 999).substr(0, 500));
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 1);
  EXPECT_EQ(sim.Output(),
            "Refused combining source file 'A:\\SET\\DATA.001': it has no complete header "
            "block.\n");
  EXPECT_TRUE(fs::is_empty(a + "/OUT"));
}

// The output name is taken: the question and what each answer leaves.
TEST_F(CombineTest, OverwriteQuestion) {
  struct Row {
    const char* what;
    const char* name;                // in the header
    const char* target;              // DOS form
    std::vector<std::string> taken;  // host paths under A:, holding "old"
    const char* keys;
    int exit_code;
    std::string transcript;  // before the piece line
    const char* written;     // host path under A: that gets the data, or null
  };
  const std::string q = "Overwrite(Y)/Change filename(C)/Abort(A):";
  const Row rows[] = {
      {"y overwrites",
       "DATA.LZH",
       "A:\\OUT",
       {"OUT/DATA.LZH"},
       "y",
       -1,
       "There is file which name is same:A:\\OUT\\DATA.LZH\n" + q + "Overwrited\n",
       "OUT/DATA.LZH"},
      {"c with a dot",
       "DATA.LZH",
       "A:\\OUT",
       {"OUT/DATA.LZH"},
       "c",
       -1,
       "There is file which name is same:A:\\OUT\\DATA.LZH\n" + q +
           "Changed filename        :A:\\OUT\\DATA.$$$\n",
       "OUT/DATA.$$$"},
      {"c without a dot",
       "DATA",
       "A:\\OUT",
       {"OUT/DATA"},
       "C",
       -1,
       "There is file which name is same:A:\\OUT\\DATA\n" + q +
           "Changed filename        :A:\\OUT\\DATA.$$$\n",
       "OUT/DATA.$$$"},
      {"c keeps a dotted folder",
       "DATA.LZH",
       "A:\\OLD.DIR",
       {"OLD.DIR/DATA.LZH"},
       "c",
       -1,
       "There is file which name is same:A:\\OLD.DIR\\DATA.LZH\n" + q +
           "Changed filename        :A:\\OLD.DIR\\DATA.$$$\n",
       "OLD.DIR/DATA.$$$"},
      {"c onto a taken .$$$ asks again",
       "DATA.LZH",
       "A:\\OUT",
       {"OUT/DATA.LZH", "OUT/DATA.$$$"},
       "cY",
       -1,
       "There is file which name is same:A:\\OUT\\DATA.LZH\n" + q +
           "Changed filename        :A:\\OUT\\DATA.$$$\n" +
           "There is file which name is same:A:\\OUT\\DATA.$$$\n" + q + "Overwrited\n",
       "OUT/DATA.$$$"},
      {"a aborts",
       "DATA.LZH",
       "A:\\OUT",
       {"OUT/DATA.LZH"},
       "a",
       1,
       "There is file which name is same:A:\\OUT\\DATA.LZH\n" + q + "Aborted   \n",
       nullptr},
      {"any other key aborts",
       "DATA.LZH",
       "A:\\OUT",
       {"OUT/DATA.LZH"},
       "\r",
       1,
       "There is file which name is same:A:\\OUT\\DATA.LZH\n" + q + "Aborted   \n",
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(a + "/OUT");
    fs::remove_all(a + "/OLD.DIR");
    fs::create_directories(a + "/OUT");
    fs::create_directories(a + "/OLD.DIR");
    for (const std::string& t : row.taken) SimPlatform::WriteFile(a + "/" + t, "old");
    SetIdentity id;
    id.name = row.name;
    std::string data = PatternBytes(700);
    WritePieces(a + "/SET", PieceContents(id, data, {700}));
    sim.AddKeys(row.keys);
    Args("A:\\SET\\DATA.001", row.target, "-CB");
    EXPECT_EQ(Combine(), row.exit_code);
    std::string out = sim.TakeOutput();
    EXPECT_EQ(out.substr(0, row.transcript.size()), row.transcript);
    if (row.exit_code == 1) {
      EXPECT_EQ(out, row.transcript);
    }
    EXPECT_EQ(sim.KeysLeft(), 0u);
    for (const std::string& t : row.taken) {
      if (row.written == nullptr || t != row.written) {
        EXPECT_EQ(SimPlatform::ReadFile(a + "/" + t), "old") << t;
      }
    }
    if (row.written != nullptr) {
      EXPECT_EQ(SimPlatform::ReadFile(a + "/" + row.written), data);
    }
  }
}

// A missing folder is named at once; no question is asked of a name that
// only counts as taken because its folder is not there.
TEST_F(CombineTest, MissingTargetFolderIsNamedBeforeAnyQuestion) {
  WritePieces(a + "/SET", PieceContents(SetIdentity(), PatternBytes(10), {10}));
  sim.AddKeys("y");
  Args("A:\\SET\\DATA.001", "A:\\NODIR", "-CB");
  EXPECT_EQ(Combine(), 1);
  EXPECT_EQ(sim.Output(), "Target folder does not exist. 'A:\\NODIR\\'\n");
  EXPECT_EQ(sim.KeysLeft(), 1u);
  EXPECT_FALSE(Exists(a + "/NODIR"));
}

TEST_F(CombineTest, SpaceCheck) {
  struct Row {
    const char* what;
    size_t size;
    uint64_t free;
    std::string lines;  // empty: the combine goes through
  };
  const Row rows[] = {
      {"small file, too little room for any file", 100, 5000,
       "Too short free area on target drive.\n"},
      {"file larger than the room", 100000, 50000,
       "Combining file size          100000Byte\n"
       "Target drive free area        50000Byte\n"
       "Too short free area on target drive.\n"},
      {"room past 4 GB does not wrap", 1000, (1ULL << 32) + 100, ""},
      {"exactly the size and 6144 bytes", 6144, 6144, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    std::string data = PatternBytes(row.size);
    WritePieces(a + "/SET", PieceContents(SetIdentity(), data, {row.size}));
    sim.SetFreeBytes('A', {row.free});
    Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
    if (row.lines.empty()) {
      EXPECT_EQ(Combine(), -1);
      EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
      sim.TakeOutput();
    } else {
      EXPECT_EQ(Combine(), 1);
      EXPECT_EQ(sim.TakeOutput(), row.lines);
      EXPECT_FALSE(Exists(Out("DATA.LZH")));
    }
  }
}

// The name in the header is outside input: anything but a plain file name is
// refused before a file is made.
TEST_F(CombineTest, HeaderNameThatIsNoPlainFileNameIsRefused) {
  struct Row {
    const char* name;  // null: 16 bytes without an end
    const char* reason;
    const char* long_name = nullptr;  // the record's, when given
  };
  const Row rows[] = {
      {"", "is empty"},
      {".", "is \".\" or \"..\""},
      {"..", "is \".\" or \"..\""},
      {"..\\EVIL", "contains \"/\", \"\\\" or \":\""},
      {"../EVIL", "contains \"/\", \"\\\" or \":\""},
      {"C:EVIL", "contains \"/\", \"\\\" or \":\""},
      {"A\x1b[2JB", "contains a control character"},
      {"TAB\tNAME", "contains a control character"},
      {"CR\rNAME", "contains a control character"},
      // DEL and the C1 controls, in UTF-8 or as bytes that begin no Shift
      // JIS character: an 8-bit terminal acts on them too.
      {"DEL\x7fNAME", "contains a control character"},
      {"CSI\xC2\x9B"
       "2J",
       "contains a control character"},
      {"OSC\x9D"
       "0;X",
       "contains a control character"},
      {"PAD\x80", "contains a control character"},
      {"DATA.LZH", "contains a control character",
       "title\xC2\x9D"
       "0;owned\xC2\x9C"},
      {"DATA.LZH", "contains a control character",
       "raw \x9B"
       "31m red"},
      {nullptr, "has no end within 16 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name ? row.name : "(no end)");
    std::string header = HeaderBlock(SetIdentity(), 5, 999);
    uint8_t* block = reinterpret_cast<uint8_t*>(&header[0]);
    if (row.name) {
      ASSERT_EQ(SetHeaderName(block, row.name), 0);
    } else {
      std::memset(block + kHeaderNameOffset, 'N', kHeaderNameSize);
    }
    std::vector<std::string> piece{header + "hello"};
    if (row.long_name != nullptr) testing_sets::AddRecords(&piece, 5, row.long_name);
    SimPlatform::WriteFile(Set("DATA.001"), piece[0]);
    sim.AddKeys("y");
    Args("A:\\SET\\DATA.001", "A:\\OUT\\IN", "-CB");
    fs::create_directories(a + "/OUT/IN");
    EXPECT_EQ(Combine(), 1);
    EXPECT_EQ(sim.TakeOutput(), std::string("Refused combining source file 'A:\\SET\\DATA.001': "
                                            "the file name in its header ") +
                                    row.reason + ".\n");
    EXPECT_TRUE(fs::is_empty(a + "/OUT/IN"));
    EXPECT_EQ(std::distance(fs::directory_iterator(a + "/OUT"), fs::directory_iterator()), 1);
    EXPECT_EQ(sim.KeysLeft(), 1u);
    sim.TakeOutput();
    while (sim.KeysLeft()) sim.ReadKeyCode();
  }
}

TEST_F(CombineTest, OutputLongerThanThePathFieldsIsRefused) {
  WritePieces(a + "/SET", PieceContents(SetIdentity(), PatternBytes(5), {5}));
  std::string target = "A:\\" + std::string(245, 'T');
  Args("A:\\SET\\DATA.001", target.c_str(), "-CB");
  EXPECT_EQ(Combine(), 1);
  EXPECT_EQ(sim.Output().rfind("karv: the output path is longer than 255 characters", 0), 0u)
      << sim.Output();
}

// A combine never writes over a piece of its own set, whatever key is pressed.
TEST_F(CombineTest, OutputThatIsAPieceOfTheSetIsRefused) {
  struct Row {
    const char* what;
    const char* name;  // in the header
    bool hard_link;    // OUT/DATA.LZH is another name of piece 2
    const char* target;
    const char* refused;
  };
  const Row rows[] = {
      {"the first piece", "DATA.001", false, "A:\\SET", "A:\\SET\\DATA.001"},
      {"a later piece", "DATA.002", false, "A:\\SET", "A:\\SET\\DATA.002"},
      {"another name of a piece", "DATA.LZH", true, "A:\\OUT", "A:\\OUT\\DATA.LZH"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    SetIdentity id;
    id.name = row.name;
    std::vector<std::string> pieces = PieceContents(id, PatternBytes(1500), {1024, 476});
    WritePieces(a + "/SET", pieces);
    if (row.hard_link) fs::create_hard_link(Set("DATA.002"), Out("DATA.LZH"));
    sim.AddKeys("y");
    Args("A:\\SET\\DATA.001", row.target, "-CB");
    EXPECT_EQ(Combine(), 1);
    EXPECT_EQ(sim.TakeOutput(), std::string("Refused: '") + row.refused +
                                    "' is a piece of the set being combined; it is never "
                                    "overwritten.\n");
    EXPECT_EQ(SimPlatform::ReadFile(Set("DATA.001")), pieces[0]);
    EXPECT_EQ(SimPlatform::ReadFile(Set("DATA.002")), pieces[1]);
    while (sim.KeysLeft()) sim.ReadKeyCode();
  }
}

TEST_F(CombineTest, PieceThatTurnsOutToBeTheOutputIsRefused) {
  sim.AddDrive('B', /*removable=*/true);
  std::string b = sim.DriveDir('B');
  SetIdentity id;
  id.name = "DATA.002";
  std::vector<std::string> pieces = PieceContents(id, PatternBytes(1500), {1024, 476});
  SimPlatform::WriteFile(b + "/DATA.001", pieces[0]);  // piece 2 is on the next disk
  Args("B:\\DATA.001", "B:\\", "-CB");
  EXPECT_EQ(Combine(), 1);
  EXPECT_EQ(sim.Output(), PieceLine("B:\\DATA.001", "B:\\DATA.002", false) +
                              "Refused: the piece 'B:\\DATA.002' is the file being combined.\n");
  EXPECT_FALSE(Exists(b + "/DATA.002"));
  EXPECT_EQ(SimPlatform::ReadFile(b + "/DATA.001"), pieces[0]);
}

TEST_F(CombineTest, ReadAndWriteFailuresEndWithExitOneAndKeepTheOutput) {
  struct Row {
    const char* what;
    std::function<void(FaultySim*)> fault;
    std::string line;
    const char* options;
    bool fault_in_read = false;
  };
  const Row rows[] = {
      {"read error inside piece 2", [](FaultySim* s) { s->fail_read_of = "DATA.002"; },
       "\nFailure on reading combining source file. 'A:\\SET\\DATA.002'\n"
       "Incomplete file kept: 'A:\\OUT\\DATA.LZH.karv-partial'\n",
       "-CBG", true},
      {"short write", [](FaultySim* s) { s->write_result = 1; },
       "\nFailure on writing combined file. 'A:\\OUT\\DATA.LZH'\n"
       "Incomplete file kept: 'A:\\OUT\\DATA.LZH.karv-partial'\n",
       "-CBG"},
      {"failed write", [](FaultySim* s) { s->write_result = 2; },
       "\nFailure on writing combined file. 'A:\\OUT\\DATA.LZH'\n"
       "Incomplete file kept: 'A:\\OUT\\DATA.LZH.karv-partial'\n",
       "-CBG"},
      // The same faults under the kernel copy of large chunks.
      {"kernel copy: read error inside piece 2", [](FaultySim* s) { s->fail_read_of = "DATA.002"; },
       "\nFailure on reading combining source file. 'A:\\SET\\DATA.002'\n"
       "Incomplete file kept: 'A:\\OUT\\DATA.LZH.karv-partial'\n",
       "-CB", true},
      {"kernel copy: short write", [](FaultySim* s) { s->write_result = 1; },
       "\nFailure on writing combined file. 'A:\\OUT\\DATA.LZH'\n"
       "Incomplete file kept: 'A:\\OUT\\DATA.LZH.karv-partial'\n",
       "-CB"},
      {"kernel copy: failed write", [](FaultySim* s) { s->write_result = 2; },
       "\nFailure on writing combined file. 'A:\\OUT\\DATA.LZH'\n"
       "Incomplete file kept: 'A:\\OUT\\DATA.LZH.karv-partial'\n",
       "-CB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sim.fail_read_of.clear();
    sim.write_result = 0;
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    WritePieces(a + "/SET", PieceContents(SetIdentity(), PatternBytes(2348), {1024, 1024, 300}));
    Args("A:\\SET\\DATA.001", "A:\\OUT", row.options);
    row.fault(&sim);
    EXPECT_EQ(Combine(), 1);
    std::string out = sim.TakeOutput();
    ASSERT_GE(out.size(), row.line.size());
    EXPECT_EQ(out.substr(out.size() - row.line.size()), row.line);
    EXPECT_EQ(out.find("complited"), std::string::npos);
    // Kept short under a name that says so, never under its own.
    EXPECT_TRUE(Exists(Out("DATA.LZH.karv-partial")));
    EXPECT_FALSE(Exists(Out("DATA.LZH")));
    if (row.fault_in_read) {
      // Piece 1 went in whole; the room set aside for the rest does not
      // make the kept output look longer.
      EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH.karv-partial")).size(), 1024u);
    }
  }
  sim.fail_read_of.clear();
  sim.write_result = 0;
}

// The output's whole size is set aside when it is opened; an output kept
// after a failure gives back what lies past its data.
TEST_F(CombineTest, KeptOutputHoldsNoRoomPastItsData) {
  for (const char* options : {"-CB", "-CBG"}) {
    SCOPED_TRACE(options);
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    WritePieces(a + "/SET", PieceContents(SetIdentity(), PatternBytes(300 * 1024),
                                          {100 * 1024, 100 * 1024, 100 * 1024}));
    Args("A:\\SET\\DATA.001", "A:\\OUT", options);
    sim.fail_read_of = "DATA.002";
    EXPECT_EQ(Combine(), 1);
    sim.fail_read_of.clear();
    ASSERT_EQ(SimPlatform::ReadFile(Out("DATA.LZH.karv-partial")).size(), 100u * 1024);
    struct stat st;
    ASSERT_EQ(stat(Out("DATA.LZH.karv-partial").c_str(), &st), 0);
    EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, 100u * 1024 + 4096);
  }
}

TEST_F(CombineTest, LostDirectoryEntryShowsTheSystemErrorBox) {
  std::string data = PatternBytes(300);
  WritePieces(a + "/SET", PieceContents(SetIdentity(), data, {300}));
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  sim.lose_entries = true;
  sim.AddKeys("x");  // the box waits for a key
  EXPECT_EQ(Combine(), 1);
  sim.lose_entries = false;
  EXPECT_NE(sim.Output().find("System error       L1120"), std::string::npos);
  EXPECT_EQ(sim.KeysLeft(), 0u);
  EXPECT_TRUE(Exists(Out("DATA.LZH.karv-partial")));
  EXPECT_FALSE(Exists(Out("DATA.LZH")));
}

// Chunks of 0x8000, or 1024 through the small buffer; the bar is drawn
// before every chunk and once more before the end read. These pieces carry
// no data CRC, so the kernel moves the large chunks, 32 of them (1 MiB) a
// call; the small ones keep their reads and writes.
TEST_F(CombineTest, ChunkSizeAndBarCadence) {
  struct Row {
    const char* options;
    size_t size;
    size_t draws;
    std::set<size_t> reads;
    std::set<size_t> copies;
  };
  const Row rows[] = {
      {"-C", 70000, 4, {1024}, {0x100000}},  // 0, 32768, 65536, 70000
      {"-CG", 2500, 4, {1024}, {}},          // 0, 1024, 2048, 2500
      {"-C", 0, 1, {1024}, {0x100000}},
      {"-C", 0x100000 + 5, 34, {1024}, {0x100000}},  // 32 chunks, 1 of 5 bytes, the end
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    std::string data = PatternBytes(row.size);
    WritePieces(a + "/SET", PieceContents(SetIdentity(), data, {row.size}));
    Args("A:\\SET\\DATA.001", "A:\\OUT", row.options);
    sim.read_sizes.clear();
    sim.copy_sizes.clear();
    sim.reserved.clear();
    EXPECT_EQ(Combine(), -1);
    EXPECT_EQ(Count(sim.TakeOutput(), "\r\x1b[1A"), row.draws * 1);
    EXPECT_EQ(sim.read_sizes, row.reads);
    EXPECT_EQ(sim.copy_sizes, row.copies);
    // The output's room (under one window) is set aside once, for the size
    // the header gives; an empty output needs none.
    std::vector<std::pair<uint64_t, uint64_t>> want;
    if (row.size != 0) want.push_back({0, row.size});
    EXPECT_EQ(sim.reserved, want);
    EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
  }
}

TEST_F(CombineTest, HeapFailureUsesTheVramStandIn) {
  std::string data = PatternBytes(40000);
  WritePieces(a + "/SET", PieceContents(SetIdentity(), data, {40000}));
  sim.FailHeap(true);
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  sim.copy_sizes.clear();
  EXPECT_EQ(Combine(), -1);
  // No room for a block either: chunk by chunk, as the stand-in holds them.
  EXPECT_EQ(sim.copy_sizes, std::set<size_t>{0x8000});
  EXPECT_EQ(sim.Output().rfind("*Failure on get main memory,so it uses GVRAM.\n"
                               " It is very dainger,it may be cause system down.\n",
                               0),
            0u);
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
}

}  // namespace
}  // namespace karv

namespace karv {
namespace {

// Overwrite keeps the old file until the new one is whole; whatever ends the
// run early leaves it byte for byte and removes the temporary file.
TEST_F(CombineTest, FailedOverwriteKeepsTheOldFileAndLeavesNoTemporary) {
  std::vector<std::string> pieces =
      PieceContents(SetIdentity(), PatternBytes(2348), {1024, 1024, 300});
  struct Row {
    const char* what;
    bool missing_piece;
    uint64_t free;  // 0: the real figure
    std::string tail;
  };
  const Row rows[] = {
      {"a piece missing", true, 0, "Abort combining.    \n"},
      {"no room beside the old file", false, 2000,
       "Too short free area on target drive.\n"
       "Overwrite keeps the old file until the new one is whole: both need room.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(a + "/SET");
    fs::create_directories(a + "/SET");
    WritePieces(a + "/SET", pieces);
    if (row.missing_piece) fs::remove(Set("DATA.003"));
    if (row.free != 0) sim.SetFreeBytes('A', {row.free});
    SimPlatform::WriteFile(Out("DATA.LZH"), "old");
    sim.AddKeys("y");
    Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
    EXPECT_EQ(Combine(), 1);
    const std::string out = sim.TakeOutput();
    ASSERT_GE(out.size(), row.tail.size());
    EXPECT_EQ(out.substr(out.size() - row.tail.size()), row.tail);
    EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), "old");
    for (const auto& e : fs::directory_iterator(a + "/OUT")) {
      EXPECT_EQ(e.path().filename().string(), "DATA.LZH");
    }
  }
}

// An output that cannot be created says why, in one line, exit 1: the
// overwrite question only for a name that is there, nothing left behind.
TEST_F(CombineTest, OutputThatCannotBeCreatedSaysWhy) {
  const std::string q = "Overwrite(Y)/Change filename(C)/Abort(A):";
  struct Row {
    const char* what;
    int error;
    bool old_file;  // "old" at the output's name, answered Y
    std::string transcript;
  };
  const Row rows[] = {
      {"permission denied", dos_error::kAccessDenied, false,
       "Cannot create 'A:\\OUT\\DATA.LZH': permission denied.\n"},
      {"read-only file system", dos_error::kWriteProtected, false,
       "Cannot create 'A:\\OUT\\DATA.LZH': read-only file system.\n"},
      {"too many open files", dos_error::kTooManyOpenFiles, false,
       "Cannot create 'A:\\OUT\\DATA.LZH': too many open files.\n"},
      {"replacing in a folder that takes no file", dos_error::kAccessDenied, true,
       "There is file which name is same:A:\\OUT\\DATA.LZH\n" + q +
           "Overwrited\nCannot create 'A:\\OUT\\DATA.LZH': permission denied.\n"},
  };
  const std::string data = PatternBytes(700);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    WritePieces(a + "/SET", PieceContents(SetIdentity(), data, {700}));
    if (row.old_file) {
      SimPlatform::WriteFile(Out("DATA.LZH"), "old");
      sim.AddKeys("y");
    }
    sim.fail_create_in = "\\OUT\\";
    sim.create_error = row.error;
    Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
    EXPECT_EQ(Combine(), 1);
    sim.fail_create_in.clear();
    EXPECT_EQ(sim.TakeOutput(), row.transcript);
    EXPECT_EQ(sim.KeysLeft(), 0u);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(a + "/OUT")) left.push_back(e.path().filename());
    EXPECT_EQ(left,
              row.old_file ? std::vector<std::string>{"DATA.LZH"} : std::vector<std::string>{});
    if (row.old_file) {
      EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), "old");
    }
  }
}

// A piece that is there but cannot be opened for lack of descriptors is
// named as that, never as missing: exit 1, what was written kept.
TEST_F(CombineTest, PieceWithoutADescriptorIsNotCalledMissing) {
  WritePieces(a + "/SET", PieceContents(SetIdentity(), PatternBytes(2348), {1024, 1024, 300}));
  sim.no_descriptor_for = "DATA.002";
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 1);
  sim.no_descriptor_for.clear();
  const std::string out = sim.TakeOutput();
  EXPECT_EQ(out.find("There is no combining source file"), std::string::npos) << out;
  const std::string tail =
      "Cannot open 'A:\\SET\\DATA.002': too many open files.\n"
      "Incomplete file kept: 'A:\\OUT\\DATA.LZH.karv-partial'\n";
  ASSERT_GE(out.size(), tail.size()) << out;
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_FALSE(fs::exists(Out("DATA.LZH")));
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH.karv-partial")),
            PatternBytes(2348).substr(0, 1024));
}

// The rebuilt file replaces the old one whole, with its identity restored.
// A link planted at the output's name between the existence probe and the
// write is replaced when the whole file takes its name, never written
// through; until then nothing stands under the final name.
TEST_F(CombineTest, LinkPlantedAtTheOutputsNameIsReplacedNotFollowed) {
  const std::string data = PatternBytes(2348);
  WritePieces(a + "/SET", PieceContents(SetIdentity(), data, {1024, 1024, 300}));
  SimPlatform::WriteFile(a + "/victim", "victim");
  bool planted = false;
  sim.after_probe = [&](const char* path) {
    if (planted || std::string(path) != "A:\\OUT\\DATA.LZH") return;
    fs::create_symlink(a + "/victim", Out("DATA.LZH"));
    planted = true;
  };
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), -1) << sim.Output();
  sim.after_probe = nullptr;
  EXPECT_TRUE(planted);
  EXPECT_EQ(SimPlatform::ReadFile(a + "/victim"), "victim");
  EXPECT_FALSE(fs::is_symlink(Out("DATA.LZH")));
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
}

// While the data goes in, the output is a hidden temporary file; the final
// name appears only with the whole file.
TEST_F(CombineTest, NewOutputStandsUnderATemporaryNameUntilWhole) {
  const std::string data = PatternBytes(3000);
  WritePieces(a + "/SET", PieceContents(SetIdentity(), data, {1024, 1024, 952}));
  std::vector<std::string> seen;
  sim.fail_read_of.clear();
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  // Looked at when piece 2 opens: the data of piece 1 is in.
  sim.after_open = [&](const char* path) {
    if (std::strstr(path, "DATA.002") == nullptr) return;
    for (const auto& e : fs::directory_iterator(a + "/OUT")) {
      seen.push_back(e.path().filename().string());
    }
  };
  EXPECT_EQ(Combine(), -1);
  sim.after_open = nullptr;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind(".karv-", 0), 0u);
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
}

// What earlier combines of the output left in its folder (a partial output,
// a temporary file that could not be removed) is named in one line before
// the next combine of it; nothing is removed.
TEST_F(CombineTest, LeftoversOfTheSameOutputAreNamedInOneLine) {
  const std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = PieceContents(SetIdentity(), data, {1024, 1024, 300});
  WritePieces(a + "/SET", pieces);
  fs::remove(Set("DATA.003"));
  // A first run stops at the missing piece; its temporary file stays.
  sim.fail_delete_of = ".karv-";
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 1);
  sim.fail_delete_of.clear();
  std::string temporary;
  for (const auto& e : fs::directory_iterator(a + "/OUT")) temporary = e.path().filename();
  ASSERT_EQ(temporary.rfind(".karv-", 0), 0u);
  SimPlatform::WriteFile(Out("DATA.LZH.karv-partial"), "short");
  SimPlatform::WriteFile(Out(".karv-other"), "not this output's");
  WritePieces(a + "/SET", pieces);
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), -1);
  EXPECT_EQ(sim.Output().rfind("Left by an earlier combine of this file: "
                               "'A:\\OUT\\DATA.LZH.karv-partial' 'A:\\OUT\\" +
                                   temporary + "'\n",
                               0),
            0u)
      << sim.Output();
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH.karv-partial")), "short");
  EXPECT_TRUE(Exists(Out(temporary)));
  EXPECT_TRUE(Exists(Out(".karv-other")));
}

TEST_F(CombineTest, OverwriteReplacesTheOldFileWhenWhole) {
  SetIdentity id;
  id.attributes = 0x21;
  const std::string data = PatternBytes(2348);
  WritePieces(a + "/SET", PieceContents(id, data, {1024, 1024, 300}));
  SimPlatform::WriteFile(Out("DATA.LZH"), "old");
  sim.AddKeys("y");
  Args("A:\\SET\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), -1);
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
  uint16_t attributes = 0;
  ASSERT_EQ(sim.GetAttributes("A:\\OUT\\DATA.LZH", &attributes), 0);
  EXPECT_EQ(attributes & 0x01, 0x01);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(a + "/OUT")) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

// The output removed while written (its folder deleted at a media prompt):
// named, exit 1, never called complete.
TEST_F(CombineTest, OutputRemovedWhileWrittenIsNoSuccess) {
  sim.AddDrive('B', /*removable=*/true);
  std::string b = sim.DriveDir('B');
  std::vector<std::string> pieces = PieceContents(SetIdentity(), PatternBytes(2048), {1024, 1024});
  SimPlatform::WriteFile(b + "/DATA.001", pieces[0]);
  sim.AddKey('\r', [&] {
    fs::remove_all(a + "/OUT");
    SimPlatform::WriteFile(b + "/DATA.002", pieces[1]);
  });
  Args("B:\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), 1);
  const std::string tail = "File was removed while it was written.  'A:\\OUT\\DATA.LZH'\n";
  const std::string out = sim.Output();
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_EQ(out.find("complited"), std::string::npos);
}

// A removable folder that was a mount point must be one again after the
// prompt before the next piece is looked for there.
TEST_F(CombineTest, EmptyMountPointAtThePromptIsNamedAndAskedAgain) {
  sim.AddDrive('B', /*removable=*/true);
  sim.SetMountPoint('B', true);
  std::string b = sim.DriveDir('B');
  const std::string data = PatternBytes(2048);
  std::vector<std::string> pieces = PieceContents(SetIdentity(), data, {1024, 1024});
  SimPlatform::WriteFile(b + "/DATA.001", pieces[0]);
  sim.AddKey('\r', [&] {
    sim.SetMountPoint('B', false);  // pulled, nothing mounted yet
    fs::remove(b + "/DATA.001");
    SimPlatform::WriteFile(b + "/DATA.002", "a bare-folder file that must not be read");
  });
  sim.AddKey('\r', [&] {
    sim.SetMountPoint('B', true);
    SimPlatform::WriteFile(b + "/DATA.002", pieces[1]);
  });
  Args("B:\\DATA.001", "A:\\OUT", "-CB");
  EXPECT_EQ(Combine(), -1);
  const std::string prompt =
      "Change media .            \n"
      "Restart[Return]  Abort[Space]              \n";
  EXPECT_NE(sim.Output().find(prompt + "No medium mounted at 'B:\\'.\n" + prompt),
            std::string::npos)
      << sim.Output();
  EXPECT_EQ(SimPlatform::ReadFile(Out("DATA.LZH")), data);
}

}  // namespace
}  // namespace karv
