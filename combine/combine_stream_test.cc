// A combine to standard output ("-" as TARGET): the file's bytes go there
// and nowhere else, each piece judged before any of its data goes out.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_test_support.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using testing_sets::AddRecords;
using testing_sets::HeaderBlock;
using testing_sets::PatternBytes;
using testing_sets::PieceContents;
using testing_sets::SetIdentity;
using testing_sets::Snapshot;

// Holds a simulated drive A: with a folder SET and runs combines of the pieces in it to standard
// output. The text lines and the file's bytes are captured apart, through Output and DataOutput,
// so a test can compare each exactly.
class CombineStreamTest : public ::testing::Test {
 protected:
  SimPlatform sim;
  std::string a = sim.DriveDir('A');

  void SetUp() override { fs::create_directories(a + "/SET"); }

  // Names the pieces by their place in the vector, the first as DATA.001. A later call writes the
  // same names again, which is how the looping tests change the set between runs.
  void Write(const std::vector<std::string>& pieces) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/SET/DATA.%03zu", i + 1);
      SimPlatform::WriteFile(a + name, pieces[i]);
    }
  }

  // karv A:\SET\DATA.001 - OPTIONS, as the entry hands it to the combine:
  // the exit code, or -1 when it returned 0.
  int CombineToStream(const char* options = "-CB") {
    // New records for each run, so that no option or path of the run before carries over.
    records = JobRecords();
    const char* argv[] = {"karv", "A:\\SET\\DATA.001", "-", options};
    ParseCommandLine(4, argv, records.settings, records.paths);
    // Set by hand here, after the parsing, and before On makes the job from the records.
    records.extras.to_standard_output = true;
    // Drops the text printed so far, so that Output afterwards holds this run's lines alone.
    sim.TakeOutput();
    const Job job = records.On(sim);
    return CombineAsEntry(job);
  }

  // A set of three pieces whose records carry their data CRCs.
  std::vector<std::string> CheckedSet(const std::string& data) {
    // With 2500 bytes of data, pieces 1 and 2 hold 1000 each and piece 3 the last 500.
    SetIdentity id;
    std::vector<std::string> pieces = PieceContents(id, data, {1000, 1000, 0});
    AddRecords(&pieces, data.size(), "");
    return pieces;
  }

  JobRecords records;
};

// Gives the header functions a writable view of the piece's bytes. The pointer holds only until
// the string is resized or assigned.
uint8_t* Block(std::string* piece) { return reinterpret_cast<uint8_t*>(&(*piece)[0]); }

// The line ends in a carriage return because these runs have the bar off (B among the options).
// The name is built with two fixed zeros, so n must be a single digit.
std::string PieceLine(int n) {
  return "Cmb_source file=A:\\SET\\DATA.00" + std::to_string(n) + "  ->  Target file   =-\r";
}

TEST_F(CombineStreamTest, TheFileGoesToStandardOutputAndNoFileIsMade) {
  const std::string data = PatternBytes(2500);
  for (const bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "data CRCs" : "no data CRCs");
    Write(checked ? CheckedSet(data) : PieceContents(SetIdentity(), data, {1000, 1000, 0}));
    // Taken after the pieces are written, so any difference later comes from the combines.
    const auto before = Snapshot(sim.Root());
    for (const char* options : {"-CB", "-CBG", "-CBN", "-C"}) {
      SCOPED_TRACE(options);
      EXPECT_EQ(CombineToStream(options), -1) << sim.Output();
      // Taking the data also empties the capture, so the next options start from nothing.
      EXPECT_EQ(sim.TakeDataOutput(), data);
      // Without B the bar is drawn among the lines, so the exact text is compared just for the
      // runs that have it off.
      if (std::string(options).find('B') != std::string::npos) {
        EXPECT_EQ(sim.Output(), PieceLine(1) + PieceLine(2) + PieceLine(3) +
                                    "File[-] is complited on combining.\t\t\t\t\t\n");
      }
      EXPECT_STREQ(records.paths.output_path, "-");
    }
    // Nothing written anywhere: no output, no temporary, no partial file.
    EXPECT_EQ(Snapshot(sim.Root()), before);
    EXPECT_EQ(sim.LiveBlocks(), 0);
  }
}

// Each row spoils piece 2 of three: the consumer gets piece 1's data and
// not one byte of piece 2, and the run ends as a combine to a file would.
TEST_F(CombineStreamTest, ASpoiledPieceSendsNoneOfItsBytes) {
  struct Row {
    const char* what;
    std::function<void(std::string*)> spoil;
    int code;
    std::string line;
  };
  // The two damaged-data rows change one bit, in the middle of the piece and in its last byte. The
  // last byte shows that the whole piece is checked before sending: bytes sent as they were read
  // would have let the 999 good ones out.
  const Row rows[] = {
      {"data damaged", [](std::string* p) { (*p)[kPieceHeaderSize + 500] ^= 0x01; }, 3,
       "\nCombining source file's data is damaged (CRC-32 differs). 'A:\\SET\\DATA.002'\n"
       "Failure on combinig!\n"},
      {"last byte damaged", [](std::string* p) { p->back() ^= 0x01; }, 3,
       "\nCombining source file's data is damaged (CRC-32 differs). 'A:\\SET\\DATA.002'\n"
       "Failure on combinig!\n"},
      {"another set's",
       [](std::string* p) {
         // One step in the dividing time is enough to make it another set; the data behind the new
         // header stays the same.
         SetIdentity other;
         other.divide_time += 1;
         *p = HeaderBlock(other, 2500, 2) + p->substr(kPieceHeaderSize);
       },
       3,
       "Combining source files' date&time at dividing not corespond.\t\n"
       "'A:\\SET\\DATA.001'  <-> 'A:\\SET\\DATA.002'\nFailure on combinig!\n"},
      {"out of place", [](std::string* p) { SetHeaderPieceNumber(Block(p), 3); }, 3,
       "\nCombining source file is piece 3 of its set, not 2. 'A:\\SET\\DATA.002'\n"
       "Failure on combinig!\n"},
      {"no whole header", [](std::string* p) { p->resize(100); }, 3,
       "\nCombining source file is damaged (shorter than a header block). 'A:\\SET\\DATA.002'\n"
       "Failure on combinig!\n"},
  };
  const std::string data = PatternBytes(2500);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Built anew for each row, so that one row's damage does not reach the next.
    std::vector<std::string> pieces = CheckedSet(data);
    row.spoil(&pieces[1]);
    Write(pieces);
    EXPECT_EQ(CombineToStream("-CB"), row.code);
    // Piece 1 has already gone out when piece 2 is judged, so its 1000 bytes stay sent.
    EXPECT_EQ(sim.TakeDataOutput(), data.substr(0, 1000));
    EXPECT_EQ(sim.Output(), PieceLine(1) + PieceLine(2) + row.line);
  }
}

TEST_F(CombineStreamTest, AClosedPipeEndsAtOnceWithOneLine) {
  const std::string data = PatternBytes(2500);
  Write(CheckedSet(data));
  // The pipe closes before the first byte, inside piece 1, exactly at its end, and halfway through
  // piece 2.
  for (const int64_t room : {0, 10, 1000, 1500}) {
    SCOPED_TRACE(room);
    const auto before = Snapshot(sim.Root());
    sim.CloseStandardOutputAfter(room);
    EXPECT_EQ(CombineToStream("-CB"), 1);
    EXPECT_EQ(sim.TakeDataOutput(), data.substr(0, static_cast<size_t>(room)));
    const std::string out = sim.Output();
    // Piece lines end in a carriage return, so the first line feed begins the closing message. How
    // many piece lines come before it depends on the room and is not compared.
    EXPECT_EQ(out.substr(out.find("\n")),
              "\nStandard output was closed before the file was whole.\n");
    EXPECT_EQ(Snapshot(sim.Root()), before);
    EXPECT_EQ(sim.LiveBlocks(), 0);
  }
}

TEST_F(CombineStreamTest, AFailedReadOfACheckedPieceSendsNoneOfIt) {
  // Reads of piece 2 fail after its header and its first kilobyte: the
  // first read of its data finds it, before any of its bytes go out.
  class FailingReads : public SimPlatform {
   public:
    int OpenRead(const char* path) override {
      const int fd = SimPlatform::OpenRead(path);
      if (std::string(path).find("DATA.002") != std::string::npos) {
        failing = fd;
        // The count starts again at each open of piece 2, so an earlier look at its header does
        // not use up the reads allowed here.
        reads = 0;
      }
      return fd;
    }
    int64_t ReadHandle(int handle, void* buffer, size_t n) override {
      // Reads 0 and 1 pass and the third fails. The handle is compared first, so reads of other
      // files are not counted.
      if (handle == failing && reads++ >= 2) return -1;
      return SimPlatform::ReadHandle(handle, buffer, n);
    }
    int failing = -1;
    int reads = 0;
  };
  FailingReads failing;
  fs::create_directories(failing.DriveDir('A') + "/SET");
  const std::string data = PatternBytes(5000);
  // Piece 2 holds 3000 bytes, more than one of the 1024-byte chunks that G selects, so the failure
  // comes after a good chunk. A combine that sent each chunk as it was read would have let 1024
  // bytes of the piece out.
  std::vector<std::string> pieces = PieceContents(SetIdentity(), data, {1000, 3000, 0});
  AddRecords(&pieces, data.size(), "");
  for (size_t i = 0; i < pieces.size(); ++i) {
    SimPlatform::WriteFile(failing.DriveDir('A') + "/SET/DATA.00" + std::to_string(i + 1),
                           pieces[i]);
  }
  // The steps of CombineToStream are repeated because that helper runs on the fixture's own
  // platform, not on this failing one.
  records = JobRecords();
  const char* argv[] = {"karv", "A:\\SET\\DATA.001", "-", "-CBG"};
  ParseCommandLine(4, argv, records.settings, records.paths);
  records.extras.to_standard_output = true;
  failing.TakeOutput();
  const Job job = records.On(failing);
  // A read that fails ends with 1, unlike the 3 of a piece found damaged.
  EXPECT_EQ(CombineAsEntry(job), 1);
  EXPECT_EQ(failing.DataOutput(), data.substr(0, 1000));
  EXPECT_EQ(failing.Output(),
            PieceLine(1) + PieceLine(2) +
                "\nFailure on reading combining source file. 'A:\\SET\\DATA.002'\n");
}

TEST_F(CombineStreamTest, AStandardOutputThatIsATerminalIsRefusedBeforeAnythingIsRead) {
  Write(CheckedSet(PatternBytes(2500)));
  sim.SetStandardOutputTerminal(true);
  EXPECT_EQ(CombineToStream("-CB"), 1);
  // No piece line comes before the refusal, which shows that the combine had not begun on piece 1.
  EXPECT_EQ(sim.Output(), "Refused writing the file to standard output: it is a terminal.\n");
  EXPECT_EQ(sim.DataOutput(), "");
  EXPECT_EQ(sim.LiveBlocks(), 0);
}

TEST_F(CombineStreamTest, AMissingPieceEndsTheStreamAfterThePiecesBefore) {
  const std::string data = PatternBytes(2500);
  Write(CheckedSet(data));
  // Drive A: is fixed, so the combine ends here instead of asking for another medium.
  fs::remove(a + "/SET/DATA.003");
  EXPECT_EQ(CombineToStream("-CB"), 1);
  // Pieces 1 and 2 were whole and are already sent, 2000 of the 2500 bytes; the exit code is what
  // tells the consumer's side that the file is short.
  EXPECT_EQ(sim.DataOutput(), data.substr(0, 2000));
  // No line about a kept incomplete file follows, since a combine to standard output makes none.
  EXPECT_EQ(sim.Output(), PieceLine(1) + PieceLine(2) +
                              "There is no combining source file. 'A:\\SET\\DATA.003'\t\t\t\n"
                              "Abort combining.    \n");
}

}  // namespace
}  // namespace karv
