// Combining sets whose headers carry the extension record: long names, the
// whole 64-bit size, and each piece's data CRC.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "app/run_settings.h"
#include "combine/combine.h"
#include "combine/combine_test_support.h"
#include "combine/piece_set_test_support.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/platform.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using namespace testing_sets;

std::string PieceLine(const std::string& piece, const std::string& output) {
  return "Cmb_source file=" + piece + "  ->  Target file   =" + output + "\r";
}

uint8_t* Block(std::string* piece) { return reinterpret_cast<uint8_t*>(&(*piece)[0]); }

// Counts the kernel copies the combine asks for.
class CountingSim : public SimPlatform {
 public:
  int64_t CopyHandles(int from, int to, size_t n) override {
    ++copies;
    return SimPlatform::CopyHandles(from, to, n);
  }
  int copies = 0;
};

class CombineExtTest : public SetFolderTest<CountingSim> {
 protected:
  void SetUp() override {
    SetFolderTest::SetUp();
    fs::create_directories(a + "/OUT");
  }
  std::string Out(const std::string& name) { return a + "/OUT/" + name; }

  // A three-piece set of 2348 bytes under the short name, with records.
  std::vector<std::string> LongSet(const std::string& data, const char* long_name = kLong) {
    SetIdentity id;
    id.name = "HOLIDA~1.MP4";
    std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
    AddRecords(&pieces, data.size(), long_name);
    return pieces;
  }
  void Write(const std::vector<std::string>& pieces) {
    fs::remove_all(a + "/OUT");
    fs::create_directories(a + "/OUT");
    for (size_t i = 0; i < pieces.size(); ++i) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, ".%03zu", i + 1);
      SimPlatform::WriteFile(a + "/SET/holiday video 2026" + suffix, pieces[i]);
    }
  }
  // Each combine on a job of its own.
  int Combine(const char* options) {
    records = JobRecords();
    const char* argv[] = {"karv", "A:\\SET\\holiday video 2026.001", "A:\\OUT", options};
    ParseCommandLine(4, argv, records.settings, records.paths);
    sim.TakeOutput();
    const Job job = records.On(sim);
    return CombineAsEntry(job);
  }
  std::string Piece(int n) {
    char name[64];
    std::snprintf(name, sizeof name, "A:\\SET\\holiday video 2026.%03d", n);
    return name;
  }
};

TEST_F(CombineExtTest, LongNameOfTheRecordNamesTheOutput) {
  const std::string data = PatternBytes(2348);
  Write(LongSet(data));
  EXPECT_EQ(Combine("-CB"), -1);
  const std::string output = std::string("A:\\OUT\\") + kLong;
  EXPECT_EQ(sim.TakeOutput(), PieceLine(Piece(1), output) + PieceLine(Piece(2), output) +
                                  PieceLine(Piece(3), output) + "File[" + output +
                                  "] is complited on combining.\t\t\t\t\t\n");
  EXPECT_EQ(SimPlatform::ReadFile(Out(kLong)), data);
  EXPECT_EQ(std::string(records.paths.output_path), output);
}

TEST_F(CombineExtTest, ChangedDataByteEndsWithExitThreeUnlessTheCheckIsOff) {
  const std::string data = PatternBytes(2348);
  // Piece 2 (checked after its data) and the last piece, whose header the
  // header comparison never sees, are both caught.
  for (int damaged : {2, 3}) {
    SCOPED_TRACE(damaged);
    std::vector<std::string> pieces = LongSet(data);
    pieces[damaged - 1][kPieceHeaderSize + 7] ^= 0x40;
    Write(pieces);
    EXPECT_EQ(Combine("-CB"), 3);
    const std::string output = std::string("A:\\OUT\\") + kLong;
    std::string want;
    for (int i = 1; i <= damaged; ++i) want += PieceLine(Piece(i), output);
    want += "\nCombining source file's data is damaged (CRC-32 differs). '" + Piece(damaged) +
            "'\nFailure on combinig!\n";
    EXPECT_EQ(sim.TakeOutput(), want);
    EXPECT_FALSE(fs::exists(Out(kLong)));

    EXPECT_EQ(Combine("-CNB"), -1);
    std::string changed = data;
    changed[(damaged - 1) * 1024 + 7] ^= 0x40;
    EXPECT_EQ(SimPlatform::ReadFile(Out(kLong)), changed);
  }
}

// Data whose CRC is checked passes through the program, and so do 1 KB
// chunks; only unchecked large chunks (N) move in the kernel. The output is
// the same every way.
TEST_F(CombineExtTest, OnlyUncheckedLargeChunksGoThroughTheKernelCopy) {
  const std::string data = PatternBytes(70000);
  SetIdentity id;
  id.name = "HOLIDA~1.MP4";
  std::vector<std::string> pieces = PieceContents(id, data, {40000, 30000});
  AddRecords(&pieces, data.size(), kLong);
  struct Row {
    const char* options;
    bool copies;
  };
  for (const Row& row : {Row{"-CB", false}, Row{"-CNB", true}, Row{"-CNBG", false}}) {
    SCOPED_TRACE(row.options);
    Write(pieces);
    sim.copies = 0;
    EXPECT_EQ(Combine(row.options), -1);
    EXPECT_EQ(sim.copies > 0, row.copies);
    EXPECT_EQ(SimPlatform::ReadFile(Out(kLong)), data);
  }
}

TEST_F(CombineExtTest, DamagedRecordsCountAsAbsent) {
  // Every piece's record fails its checksum: the short name is used and no
  // data is checked, as for a set that never had a record.
  const std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = LongSet(data);
  for (std::string& p : pieces) p[kExtensionOffset + 20] ^= 0x01;
  pieces[1][kPieceHeaderSize] ^= 0x01;
  Write(pieces);
  EXPECT_EQ(Combine("-CB"), -1) << sim.Output();
  std::string changed = data;
  changed[1024] ^= 0x01;
  EXPECT_EQ(SimPlatform::ReadFile(Out("HOLIDA~1.MP4")), changed);
  EXPECT_FALSE(fs::exists(Out(kLong)));
}

TEST_F(CombineExtTest, LaterPieceWithAnotherRecordIsAPieceOfAnotherSet) {
  struct Row {
    const char* what;
    void (*patch)(uint8_t* block);
    const char* line;
  };
  const Row rows[] = {
      {"other long name",
       [](uint8_t* b) {
         ExtensionRecord r;
         ReadExtensionRecord(b, &r);
         BuildExtensionRecord(GetHeaderSize64(b), r.data_crc, "holiday video 2027.mp4", &r);
         WriteExtensionRecord(b, r);
       },
       "Combining source files' filename not corespond.\t\n"},
      {"record lost", [](uint8_t* b) { b[kExtensionOffset] = 'X'; },
       "Combining source files' filename not corespond.\t\n"},
      {"other size high bits",
       [](uint8_t* b) {
         ExtensionRecord r;
         ReadExtensionRecord(b, &r);
         r.size_high = 1;
         WriteExtensionRecord(b, r);
       },
       "Combining source files' size not corespond.\t\t\t\n"},
  };
  const std::string data = PatternBytes(2348);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> pieces = LongSet(data);
    row.patch(Block(&pieces[1]));
    Write(pieces);
    EXPECT_EQ(Combine("-CB"), 3);
    const std::string output = std::string("A:\\OUT\\") + kLong;
    EXPECT_EQ(sim.TakeOutput(), PieceLine(Piece(1), output) + PieceLine(Piece(2), output) +
                                    row.line + "'" + Piece(1) + "'  <-> '" + Piece(2) +
                                    "'\nFailure on combinig!\n");
    EXPECT_FALSE(fs::exists(Out(kLong)));
  }
}

TEST_F(CombineExtTest, LongNameThatIsNoPlainFileNameIsRefused) {
  for (const char* bad : {"../escape.bin", "dir/file.bin", "c:file.bin", ".."}) {
    SCOPED_TRACE(bad);
    Write(LongSet(PatternBytes(2348), bad));
    EXPECT_EQ(Combine("-CB"), 1);
    EXPECT_NE(sim.TakeOutput().find("Refused combining source file"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(a + "/OUT"));
  }
}

TEST_F(CombineExtTest, SizeBeyond32BitsCountsInTheSpaceCheckAndTheEnd) {
  // The header says 4 GiB + 2348 bytes; the field alone would say 2348.
  const std::string data = PatternBytes(2348);
  const uint64_t size = (1ULL << 32) + data.size();
  SetIdentity id;
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300}, false);
  AddRecords(&pieces, size, "");
  Write(pieces);
  sim.SetFreeBytes('A', {1ULL << 32});
  EXPECT_EQ(Combine("-CB"), 1);
  EXPECT_EQ(sim.TakeOutput(),
            "Combining file size      4294969644Byte\n"
            "Target drive free area   4294967296Byte\n"
            "Too short free area on target drive.\n");
  EXPECT_FALSE(fs::exists(Out("DATA.LZH")));

  // With room, the three pieces are far from the size: the combine does not
  // stop when 2348 bytes are in, looks for piece 4 and gives up on a fixed disk.
  sim.SetFreeBytes('A', {1ULL << 40});
  EXPECT_EQ(Combine("-CB"), 1);
  EXPECT_NE(sim.TakeOutput().find("There is no combining source file. '" + Piece(4) + "'"),
            std::string::npos);
}

}  // namespace
}  // namespace karv
