#include "divide/divide.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "app/run_settings.h"
#include "divide/divide_test_support.h"
#include "divide/golden_test_support.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "pieceset/place_record.h"
#include "platform/dos_codes.h"
#include "platform/exit_files.h"
#include "platform/platform.h"
#include "platform/sim_platform.h"
#include "platform/sim_test_support.h"
#include "services/file_info.h"
#include "services/space_reservation.h"
#include "zek/stub_template.h"

namespace karv {
namespace {

constexpr uint32_t kNow = 0x30A1B2C3;
constexpr uint64_t kPlenty = 1ULL << 36;  // free bytes of a big disk

// The simulated platform with two test levers: writes or reads that stop
// after a budget of bytes, and heap blocks an exit left behind freed at the
// end.
class DivideSim : public sim_test::BlockKeepingSim {
 public:
  DivideSim() {
    AddDrive('B');
    SetNow(kNow);
    SetFreeBytes('A', {kPlenty});
    SetFreeBytes('B', {kPlenty});
  }
  int64_t WriteHandle(int handle, const void* buffer, size_t n) override {
    ++writes;
    return sim_test::WriteWithinBudget(*this, write_budget, handle, buffer, n);
  }
  int64_t ReadHandle(int handle, void* buffer, size_t n) override {
    return sim_test::ReadWithinBudget(*this, read_budget, handle, buffer, n);
  }
  int64_t WriteAt(int handle, const void* buffer, size_t n, uint64_t offset) override {
    if (fail_write_at) return -1;
    return SimPlatform::WriteAt(handle, buffer, n, offset);
  }
  int64_t CopyHandles(int from, int to, size_t n) override {
    ++kernel_copies;
    return SimPlatform::CopyHandles(from, to, n);
  }
  void ReserveSpace(int handle, uint64_t offset, uint64_t n) override {
    reserved.push_back({offset, n});
    SimPlatform::ReserveSpace(handle, offset, n);
  }

  std::string A(const std::string& name) const { return DriveDir('A') + "/" + name; }
  std::string B(const std::string& name) const { return DriveDir('B') + "/" + name; }

  int64_t write_budget = -1;
  int64_t read_budget = -1;
  int kernel_copies = 0;       // a divide never asks for one: its CRC needs the bytes
  bool fail_write_at = false;  // the header's rewrite with the data CRC fails
  int writes = 0;
  std::vector<std::pair<uint64_t, uint64_t>> reserved;  // offset and length set aside
};

std::string Bytes(size_t n, unsigned seed = 7) { return golden::Bytes(n, seed); }

// rmdir: 0 only when the folder held nothing.
int RemoveEmptyFolder(const std::string& host_path) { return rmdir(host_path.c_str()); }

bool Exists(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0;
}

struct Result {
  int code = 0;  // -1: returned
  std::string out;
  JobRecords records;  // the records of the run's own job
};

// Divides on a job of its own after its records are set.
void RunDivide(DivideSim& sim, Result* r) {
  sim.TakeOutput();
  const Job job = r->records.On(sim);
  r->code = DivideToExit(job);
  r->out = sim.TakeOutput();
}

// Parses a command line as the program does, then divides.
Result Divide(DivideSim& sim, std::vector<const char*> args) {
  Result r;
  args.insert(args.begin(), "karv");
  ParseCommandLine(static_cast<int>(args.size()), args.data(), r.records.settings, r.records.paths);
  RunDivide(sim, &r);
  return r;
}

// Same, with a piece size in kilobytes that no option letter gives.
Result DivideKb(DivideSim& sim, const char* source, const char* target, const char* options,
                uint32_t kb) {
  Result r;
  const char* argv[] = {"karv", source, target, options};
  ParseCommandLine(4, argv, r.records.settings, r.records.paths);
  r.records.settings.fixed_piece_size = true;
  r.records.settings.divide_size = kb;
  RunDivide(sim, &r);
  return r;
}

std::string Piece(const std::string& dir, const std::string& base, int n) {
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".%03d", n);
  return dir + "/" + base + suffix;
}

// Checks a piece set against its source: data, numbering, one header block
// (name in the field; long_name in the record, or none), each piece's
// extension record with the CRC-32 of its own data.
void ExpectSet(const FileInfo& info, const std::vector<std::string>& pieces,
               const std::string& source, const char* name, const std::vector<size_t>& data_sizes,
               const char* long_name = "") {
  ASSERT_EQ(pieces.size(), data_sizes.size());
  std::string data, first;
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(pieces[i]);
    std::string file = SimPlatform::ReadFile(pieces[i]);
    ASSERT_EQ(file.size(), kPieceHeaderSize + data_sizes[i]);
    std::string header = file.substr(0, kPieceHeaderSize);
    uint8_t* h = reinterpret_cast<uint8_t*>(&header[0]);
    uint16_t want = i + 1 == pieces.size() ? kLastPieceNumber : static_cast<uint16_t>(i + 1);
    EXPECT_EQ(GetHeaderPieceNumber(h), want);
    SetHeaderPieceNumber(h, 0);
    ExtensionRecord record;
    ASSERT_TRUE(ReadExtensionRecord(h, &record));
    EXPECT_EQ(record.size_high, 0u);
    EXPECT_STREQ(record.name, long_name);
    const std::string piece_data = file.substr(kPieceHeaderSize);
    EXPECT_EQ(record.data_crc, Crc32Update(0, piece_data.data(), piece_data.size()));
    // The data CRC (and the record's own checksum) may differ between pieces.
    SetExtensionDataCrc(h, 0);
    // So may the place record: where the piece's data begins.
    PlaceRecord place;
    StampRecord stamp;
    if (ReadStampRecord(h, &stamp) && std::strlen(long_name) <= kPlaceNameMax) {
      ASSERT_TRUE(ReadPlaceRecord(h, &place));
      EXPECT_EQ(place.data_offset, data.size());
      EXPECT_EQ(place.flags, 0u);
      ASSERT_TRUE(SetPlaceDataOffset(h, 0));
    } else {
      EXPECT_FALSE(ReadPlaceRecord(h, &place));
    }
    if (i == 0) {
      first = header;
      const uint8_t* f = reinterpret_cast<const uint8_t*>(first.data());
      EXPECT_EQ(GetHeaderSize(f), source.size());
      EXPECT_EQ(GetHeaderDivideTime(f), kNow);
      EXPECT_EQ(GetHeaderAttributes(f), info.attributes);
      EXPECT_EQ(GetHeaderTime(f), info.time);
      EXPECT_EQ(GetHeaderDate(f), info.date);
      EXPECT_EQ(std::memcmp(f + kHeaderVersionOffset, "1.38\x83\xC0", 6), 0);
      char stored[kHeaderNameSize + 1];
      GetHeaderName(f, stored);
      EXPECT_STREQ(stored, name);
      // Outside the metadata the block is the stub, unchanged.
      EXPECT_EQ(std::memcmp(f, kStubTemplate, kHeaderAttributesOffset), 0);
      EXPECT_EQ(std::memcmp(f + kHeaderMetadataEnd, kStubTemplate + kHeaderMetadataEnd,
                            kExtensionOffset - kHeaderMetadataEnd),
                0);
    } else {
      EXPECT_EQ(header, first) << "header differs beyond the piece number";
    }
    data += file.substr(kPieceHeaderSize);
  }
  EXPECT_TRUE(data == source) << "pieces' data differ from the source";
}

std::vector<std::string> Pieces(const std::string& dir, const std::string& base, size_t n) {
  std::vector<std::string> v;
  for (size_t i = 1; i <= n; ++i) v.push_back(Piece(dir, base, static_cast<int>(i)));
  return v;
}

std::string Completed(const char* source) {
  return std::string("File [") + source + "] divide complited\t\t\t\t\t\n";
}

std::string PieceLine(const std::string& piece, const char* source) {
  return "Div.targetfile =" + piece + "  <-  Source file    =" + source + "\r";
}

// One draw of the bar with the star counts worked out by hand.
std::string Bar(uint64_t pd, uint64_t pa, int piece_stars, uint64_t fd, uint64_t fa,
                int file_stars) {
  char a[64], b[64];
  std::snprintf(a, sizeof a, "%10llu/%10llu   ", static_cast<unsigned long long>(pd),
                static_cast<unsigned long long>(pa));
  std::snprintf(b, sizeof b, "%10llu/%10llu   ", static_cast<unsigned long long>(fd),
                static_cast<unsigned long long>(fa));
  return a + std::string(piece_stars, '*') + "\n" + b + std::string(file_stars, '*') + "\r\x1b[1A";
}

const char kScale[] =
    "Divided   /All    bytes 0---+---20----+---40----+---60----+---80----+--100\n";

std::string Clear() {
  std::string blank = std::string(76, ' ') + "\r\x1bM";
  return "\n" + blank + blank + blank;
}

// --- sizes, counts and numbers --------------------------------------------

TEST(DividePieces, PieceCountsSizesAndNumbers) {
  struct Case {
    const char* label;
    size_t size;
    const char* options;
    std::vector<size_t> data;  // per piece
  } cases[] = {
      {"empty source", 0, "-A", {0}},
      {"empty source, small buffer", 0, "-AG", {0}},
      {"1500 bytes, small buffer", 1500, "-AG", {1500}},
      {"1500 bytes, large buffer", 1500, "-A", {1500}},
      {"exactly two pieces", 2 * 100 * 1024, "-1", {102400, 102400}},
      {"exactly two pieces, small buffer", 2 * 100 * 1024, "-1G", {102400, 102400}},
      {"100 KB pieces, last shorter", 250 * 1024 + 17, "-1", {102400, 102400, 50 * 1024 + 17}},
      {"100 KB pieces, small buffer, no bar",
       250 * 1024 + 17,
       "-1GB",
       {102400, 102400, 50 * 1024 + 17}},
      {"one byte over one piece", 102401, "-1", {102400, 1}},
      {"1.4MB pieces", 1400 * 1024 + 5, "-A", {1400 * 1024, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DivideSim sim;
    std::string src = Bytes(c.size);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", c.options});
    EXPECT_EQ(r.code, -1) << r.out;
    ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", c.data.size()), src, "BIG.BIN",
              c.data);
    EXPECT_FALSE(Exists(Piece(sim.DriveDir('B'), "BIG", static_cast<int>(c.data.size()) + 1)));
    EXPECT_EQ(sim.LiveBlocks(), 0) << "transfer buffer released";
    EXPECT_NE(r.out.find(Completed("A:\\BIG.BIN")), std::string::npos);
    // Each piece (under one window) has its room set aside once, header and
    // data, before it is written.
    std::vector<std::pair<uint64_t, uint64_t>> want;
    for (size_t d : c.data) want.push_back({0, 1024 + d});
    EXPECT_EQ(sim.reserved, want);
  }
}

// A piece larger than the reservation window has its room set aside window
// by window ahead of the writes, from its first byte to its last.
TEST(DividePieces, LargePieceRoomIsSetAsideWindowByWindow) {
  DivideSim sim;
  const size_t size = 2 * kReserveWindow + 300000;
  std::string src = Bytes(size);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
  Result r = DivideKb(sim, "A:\\BIG.BIN", "B:", "-B", 64 * 1024);
  EXPECT_EQ(r.code, -1) << r.out;
  ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 1), src, "BIG.BIN", {size});
  uint64_t at = 0;
  for (const auto& call : sim.reserved) {
    EXPECT_EQ(call.first, at);
    at += call.second;
  }
  EXPECT_EQ(at, 1024u + size);
  EXPECT_GE(sim.reserved.size(), 3u);
}

TEST(DividePieces, SmallBufferWithoutBarPrintsOnlyTheLines) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("SMALL.DAT"), Bytes(1500));
  Result r = Divide(sim, {"A:\\SMALL.DAT", "B:", "-AGB"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, PieceLine("B:SMALL.001", "A:\\SMALL.DAT") + Completed("A:\\SMALL.DAT"));
  EXPECT_EQ(SimPlatform::ReadFile(sim.B("SMALL.001")).size(), 2524u);
}

TEST(DividePieces, SmallBufferWithBarDrawsBeforeEveryChunk) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("SMALL.DAT"), Bytes(1500));
  Result r = Divide(sim, {"A:\\SMALL.DAT", "B:", "-AG"});
  EXPECT_EQ(r.code, -1);
  // Two kilobytes planned for 1500 bytes: two chunks, two draws.
  EXPECT_EQ(r.out, PieceLine("B:SMALL.001", "A:\\SMALL.DAT") + "\n" + kScale +
                       Bar(0, 2048, 1, 0, 1500, 1) + Bar(1024, 2048, 26, 1024, 1500, 35) + Clear() +
                       Completed("A:\\SMALL.DAT"));
}

TEST(DividePieces, BarKeepsFourLinesPerPieceWithLargeChunks) {
  DivideSim sim;
  std::string src = Bytes(256 * 1024);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
  Result r = DivideKb(sim, "A:\\BIG.BIN", "B:", "-D", 128);
  EXPECT_EQ(r.code, -1);
  // 128 KB pieces go in chunks of 60, 60 and 8 kilobytes.
  const uint64_t P = 131072, F = 262144;
  std::string want = PieceLine("B:BIG.001", "A:\\BIG.BIN") + "\n" + kScale + Bar(0, P, 1, 0, F, 1) +
                     Bar(61440, P, 24, 61440, F, 12) + Bar(122880, P, 47, 122880, F, 24) + Clear() +
                     PieceLine("B:BIG.002", "A:\\BIG.BIN") + "\n" + kScale +
                     Bar(0, P, 1, 131072, F, 26) + Bar(61440, P, 24, 192512, F, 37) +
                     Bar(122880, P, 47, 253952, F, 49) + Clear() + Completed("A:\\BIG.BIN");
  EXPECT_EQ(r.out, want);
  ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 2), src, "BIG.BIN", {P, P});
}

TEST(DividePieces, PieceLinesOverwriteEachOtherWithoutBar) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(250 * 1024));
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1B"});
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") + PieceLine("B:BIG.002", "A:\\BIG.BIN") +
                       PieceLine("B:BIG.003", "A:\\BIG.BIN") + Completed("A:\\BIG.BIN"));
}

// Every chunk passes through a buffer, where the piece's data CRC sees it,
// with either buffer; the kernel copy is never asked for.
TEST(DividePieces, EveryChunkPassesThroughABufferNeverTheKernelCopy) {
  for (const char* options : {"-1B", "-1GB"}) {
    SCOPED_TRACE(options);
    DivideSim sim;
    std::string src = Bytes(300 * 1024 + 3);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", options});
    EXPECT_EQ(r.code, -1);
    ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 4), src, "BIG.BIN",
              {102400, 102400, 102400, 3});
    EXPECT_EQ(sim.kernel_copies, 0);
  }
}

TEST(DividePieces, NameWithoutExtensionAndHostPaths) {
  DivideSim sim;
  std::string src = Bytes(3000);
  SimPlatform::WriteFile(sim.A("README"), src);
  Result r = Divide(sim, {"A:README", "b:", "-1B"});
  EXPECT_EQ(r.code, -1);
  ExpectSet(r.records.file_info, {sim.DriveDir('B') + "/README.001"}, src, "README", {3000});

  // Host-form paths: the stored name is the last component. DOS refuses a
  // second dot, so that name goes into the record.
  std::string out = sim.Root() + "/out";
  mkdir(out.c_str(), 0777);
  std::string host_src = sim.Root() + "/data.tar.gz";
  SimPlatform::WriteFile(host_src, src);
  r = Divide(sim, {host_src.c_str(), out.c_str(), "-1B"});
  EXPECT_EQ(r.code, -1) << r.out;
  ExpectSet(r.records.file_info, {out + "/data.001"}, src, "DATATA~1.GZ", {3000}, "data.tar.gz");
}

// --- sizing by free space ---------------------------------------------------

// Every allocation of the recovery pieces' work file that fails (no room for
// its blocks in the temporary folder) ends the divide with the work-file
// line and exit 1, before any recovery piece is written.
TEST(DividePieces, RecoveryWorkFileWithoutRoomEndsTheDivide) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(300 * 1024 + 5));
  Result clean;
  const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", "-B"};
  ParseCommandLine(4, argv, clean.records.settings, clean.records.paths);
  clean.records.settings.fixed_piece_size = true;
  clean.records.settings.divide_size = 100;
  clean.records.extras.recovery = 2;
  const JobRecords records = clean.records;
  const int before = sim.FileCalls();
  RunDivide(sim, &clean);
  ASSERT_EQ(clean.code, -1) << clean.out;
  ASSERT_TRUE(Exists(sim.B("BIG.R02")));
  const int calls = sim.FileCalls() - before;
  int maps = 0;
  for (int k = 1; k <= calls; ++k) {
    for (const char* name : {"BIG.001", "BIG.002", "BIG.003", "BIG.004", "BIG.R01", "BIG.R02"}) {
      std::remove(sim.B(name).c_str());
    }
    Result r;
    r.records = records;
    const int at = sim.FileCalls() + k;
    sim.FailCall(at);
    RunDivide(sim, &r);
    sim.FailCall(0);
    if (sim.FileCalls() < at || sim.FailedCall() != "scratch room") continue;
    ++maps;
    EXPECT_EQ(r.code, 1) << "call " << k;
    EXPECT_NE(r.out.find("\nFailure on the recovery pieces' work file in the temporary folder "
                         "(full?).\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(Exists(sim.B("BIG.R01"))) << "call " << k;
  }
  EXPECT_GE(maps, 4);
}

// Onto a fixed drive each data piece is opened again for reading as it
// ends, for the parity made after the last; one that cannot be ends the
// divide with the read-back line naming it and exit 1, before any recovery
// piece is written.
TEST(DividePieces, RecoveryPieceThatCannotBeReadBackEndsTheDivide) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(300 * 1024 + 5));
  Result clean;
  const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", "-B"};
  ParseCommandLine(4, argv, clean.records.settings, clean.records.paths);
  clean.records.settings.fixed_piece_size = true;
  clean.records.settings.divide_size = 100;
  clean.records.extras.recovery = 2;
  const JobRecords records = clean.records;
  const int before = sim.FileCalls();
  RunDivide(sim, &clean);
  ASSERT_EQ(clean.code, -1) << clean.out;
  const int calls = sim.FileCalls() - before;
  std::vector<std::string> named;
  for (int k = 1; k <= calls; ++k) {
    for (const char* name : {"BIG.001", "BIG.002", "BIG.003", "BIG.004", "BIG.R01", "BIG.R02"}) {
      std::remove(sim.B(name).c_str());
    }
    Result r;
    r.records = records;
    const int at = sim.FileCalls() + k;
    sim.FailCall(at);
    RunDivide(sim, &r);
    sim.FailCall(0);
    const std::string lead = "\nFailure on reading back a data piece for the recovery pieces.  '";
    const size_t line = r.out.find(lead);
    if (sim.FileCalls() < at || sim.FailedCall() != "open" || line == std::string::npos) continue;
    const size_t from = line + lead.size();
    named.push_back(r.out.substr(from, r.out.find("'\n", from) - from));
    EXPECT_EQ(r.code, 1) << "call " << k;
    EXPECT_FALSE(Exists(sim.B("BIG.R01"))) << "call " << k;
  }
  EXPECT_EQ(named, (std::vector<std::string>{"B:BIG.001", "B:BIG.002", "B:BIG.003", "B:BIG.004"}));
}

// With a fixed piece size the work file's room is asked of the temporary
// folder before anything is written: rows 2 to N of the longest piece where
// the parity is made after the data (a fixed drive; from the source onto
// removable media), all N for the running parity (a removable source onto
// removable media); enough room divides as ever.
TEST(DividePieces, RecoveryWorkFileRoomIsAskedFirst) {
  struct Case {
    bool running;  // source and target removable: the running parity
    uint64_t free_bytes;
    uint64_t needed;  // 0: divides
  } cases[] = {
      {false, 102400 - 1, 102400}, {false, 102400, 0},
      {false, 2 * 102400 - 1, 0},  // room for N - 1 rows, not N
      {false, 0, 102400},          {true, 2 * 102400 - 1, 2 * 102400},
      {true, 2 * 102400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.running) + " " + std::to_string(c.free_bytes));
    DivideSim sim;
    if (c.running) {
      sim.AddDrive('A', true);
      sim.AddDrive('B', true);
    }
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(300 * 1024 + 5));
    sim.SetScratchFree(c.free_bytes);
    Result r;
    const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", "-1B"};
    ParseCommandLine(4, argv, r.records.settings, r.records.paths);
    r.records.extras.recovery = 2;
    RunDivide(sim, &r);
    if (c.needed != 0) {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out,
                "Too little room in the temporary folder for the recovery pieces' work "
                "file: " +
                    std::to_string(c.needed) + " bytes needed, " + std::to_string(c.free_bytes) +
                    " free.\n");
      EXPECT_FALSE(Exists(sim.B("BIG.001")));
    } else {
      EXPECT_EQ(r.code, -1) << r.out;
      EXPECT_TRUE(Exists(sim.B("BIG.R02")));
    }
  }
}

TEST(DividePieces, FreeSpaceOnFixedDriveThenPromptAtSecondPiece) {
  DivideSim sim;
  std::string src = Bytes(300 * 1024);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
  // 101 KB free gives a 100 KB piece (one kilobyte is held back for the
  // header); the fixed-drive check sees the same; then the disk is full.
  sim.SetFreeBytes('B', {101 * 1024 + 700, 101 * 1024 + 700, 3000});
  sim.AddKeys(" ");
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-B"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") +
                       "No free area. Change media.\t\t\t\t\t\t      \n"
                       "Restart[Return], Abort[Space]\n");
  std::string p1 = SimPlatform::ReadFile(sim.B("BIG.001"));
  ASSERT_EQ(p1.size(), 1024u + 100 * 1024);
  EXPECT_EQ(GetHeaderPieceNumber(reinterpret_cast<const uint8_t*>(p1.data())), 1);
  EXPECT_TRUE(p1.substr(1024) == src.substr(0, 100 * 1024));
  EXPECT_FALSE(Exists(sim.B("BIG.002")));
}

TEST(DividePieces, SeriesOfRemovableMediaEachFilled) {
  DivideSim sim;
  sim.AddDrive('B', /*removable=*/true);
  std::string shelf = sim.Root() + "/shelf";
  mkdir(shelf.c_str(), 0777);
  std::string src = Bytes(250 * 1024 + 99);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
  // Disk 1 has 101 KB, disk 2 81 KB, disk 3 plenty; between them the full
  // disk answers with less than 5 KB until the user swaps it.
  sim.SetFreeBytes('B', {101 * 1024, 2048, 81 * 1024, 4096, 400 * 1024});
  int swaps = 0;
  auto swap = [&] {
    ++swaps;
    std::string disk = shelf + "/disk" + std::to_string(swaps);
    mkdir(disk.c_str(), 0777);
    for (int n = 1; n <= 3; ++n) {
      std::string from = Piece(sim.DriveDir('B'), "BIG", n);
      if (Exists(from)) rename(from.c_str(), Piece(disk, "BIG", n).c_str());
    }
  };
  sim.AddKey('\r', swap);
  sim.AddKey('\r', swap);
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-B"});
  EXPECT_EQ(r.code, -1) << r.out;
  EXPECT_EQ(swaps, 2);
  EXPECT_EQ(sim.KeysLeft(), 0u);
  const std::string prompt =
      "No free area. Change media.\t\t\t\t\t\t      \nRestart[Return], Abort[Space]\n\x1bM\x1bM";
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") + prompt +
                       PieceLine("B:BIG.002", "A:\\BIG.BIN") + prompt +
                       PieceLine("B:BIG.003", "A:\\BIG.BIN") + Completed("A:\\BIG.BIN"));
  // No fixed-drive check on removable media: one query per piece, plus the
  // repeated ones at the prompts.
  EXPECT_EQ(sim.DiskQueries(), 5);
  ExpectSet(r.records.file_info,
            {Piece(shelf + "/disk1", "BIG", 1), Piece(shelf + "/disk2", "BIG", 2),
             Piece(sim.DriveDir('B'), "BIG", 3)},
            src, "BIG.BIN", {100 * 1024, 80 * 1024, 70 * 1024 + 99});
}

// A file system that needs blocks of its own (ext2's indirect blocks) takes
// less than it reported free: sized by free space, the piece ends where the
// medium filled, and the rest goes on after the media prompt. Both buffers.
TEST(DividePieces, PieceEndsWhereItsMediumFilledUp) {
  for (const char* options : {"-B", "-GB"}) {
    SCOPED_TRACE(options);
    DivideSim sim;
    sim.AddDrive('B', /*removable=*/true);
    std::string shelf = sim.Root() + "/shelf";
    mkdir(shelf.c_str(), 0777);
    std::string src = Bytes(150 * 1024 + 7);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    // Disk 1 says 101 KB free but takes only its header and 70 KB + 500.
    sim.write_budget = 1024 + 70 * 1024 + 500;
    sim.SetFreeBytes('B', {101 * 1024, 0, 0, 400 * 1024});
    sim.AddKey('\r', [&] {
      rename(sim.B("BIG.001").c_str(), (shelf + "/BIG.001").c_str());
      sim.write_budget = -1;
    });
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", options});
    EXPECT_EQ(r.code, -1) << r.out;
    const std::string prompt =
        "No free area. Change media.\t\t\t\t\t\t      \nRestart[Return], Abort[Space]\n\x1bM\x1bM";
    EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") + prompt +
                         PieceLine("B:BIG.002", "A:\\BIG.BIN") + Completed("A:\\BIG.BIN"));
    ExpectSet(r.records.file_info, {shelf + "/BIG.001", sim.B("BIG.002")}, src, "BIG.BIN",
              {70 * 1024 + 500, 80 * 1024 - 500 + 7});
  }
}

size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The large steps go 17 (1,044,480 bytes) to a read and a write; without
// memory for the block, one step to a call, as through the transfer buffer.
TEST(DividePieces, LargeStepsMoveSeventeenToACall) {
  struct Case {
    bool heap;
    int writes;  // per piece: its header, its data, the header again
  } cases[] = {{true, 1 + 2}, {false, 1 + 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heap);
    DivideSim sim;
    std::string src = Bytes(2 * 1024 * 1024);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    sim.FailHeap(!c.heap);
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-M"});
    EXPECT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(sim.writes, 2 * c.writes);
    // The bar still steps by 60 KB: 18 draws per 1024 KB piece.
    EXPECT_EQ(Count(r.out, "\r\x1b[1A"), 36u);
    EXPECT_NE(r.out.find(Bar(17 * 61440, 1048576, 50, 1048576 + 17 * 61440, 2097152, 50)),
              std::string::npos);
    ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 2), src, "BIG.BIN",
              {1048576, 1048576});
    EXPECT_EQ(sim.LiveBlocks(), 0) << "block and transfer buffer released";
  }
}

// A medium that fills up inside a block: the piece ends at the last byte
// written, the bar shows the steps up to the one whose write came back
// short and no further, and the rest follows on the next medium.
TEST(DividePieces, MediumFilledInsideABlock) {
  DivideSim sim;
  sim.AddDrive('B', /*removable=*/true);
  std::string shelf = sim.Root() + "/shelf";
  mkdir(shelf.c_str(), 0777);
  std::string src = Bytes(3 * 1024 * 1024 + 99);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
  // 2 MiB + 3 KB reported free (a piece of 2050 KB), but the medium takes the
  // header and 200 KB + 5 only: inside the fourth step of the first block.
  const size_t first = 200 * 1024 + 5;
  sim.write_budget = 1024 + first;
  sim.SetFreeBytes('B', {2 * 1024 * 1024 + 3 * 1024, 0, 0, kPlenty});
  sim.AddKey('\r', [&] {
    rename(sim.B("BIG.001").c_str(), (shelf + "/BIG.001").c_str());
    sim.write_budget = -1;
  });
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-F"});
  EXPECT_EQ(r.code, -1) << r.out;
  const uint64_t P = 2050 * 1024, F = src.size();
  const std::string prompt =
      "No free area. Change media.\t\t\t\t\t\t      \nRestart[Return], Abort[Space]\n\x1bM\x1bM";
  const std::string first_piece = PieceLine("B:BIG.001", "A:\\BIG.BIN") + "\n" + kScale +
                                  Bar(0, P, 1, 0, F, 1) + Bar(61440, P, 2, 61440, F, 1) +
                                  Bar(122880, P, 3, 122880, F, 2) +
                                  Bar(184320, P, 5, 184320, F, 3) + Clear() + prompt;
  ASSERT_EQ(r.out.compare(0, first_piece.size(), first_piece), 0)
      << r.out.substr(0, first_piece.size());
  // The second piece's bar starts where the first piece's data ended; the
  // last piece is measured in its kilobytes, plus one.
  const uint64_t P2 = (((F - first) >> 10) + 1) << 10;
  EXPECT_NE(r.out.find(Bar(0, P2, 1, first, F, 4)), std::string::npos);
  ExpectSet(r.records.file_info, {shelf + "/BIG.001", sim.B("BIG.002")}, src, "BIG.BIN",
            {first, src.size() - first});
}

// A short write on a medium with room left is a failure, not a full medium
// (a medium pulled, a file-size limit), and so is any short write when the
// pieces have a fixed size.
TEST(DividePieces, ShortWriteWithRoomLeftOrAFixedSizeFails) {
  struct Case {
    const char* options;
    uint64_t free_after;
  } cases[] = {{"-B", 300 * 1024}, {"-1B", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    DivideSim sim;
    sim.AddDrive('B', /*removable=*/true);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(150 * 1024));
    sim.write_budget = 1024 + 30 * 1024;
    sim.SetFreeBytes('B', {101 * 1024, c.free_after});
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", c.options});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Failure on writing target file (disk full?).  'B:BIG.001'\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(Exists(sim.B("BIG.002")));
  }
}

TEST(DividePieces, SpaceAtTheMediaPromptAborts) {
  DivideSim sim;
  sim.AddDrive('B', true);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(50 * 1024));
  sim.SetFreeBytes('B', {1000});
  sim.AddKeys(" ");
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-B"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "No free area. Change media.\t\t\t\t\t\t      \nRestart[Return], Abort[Space]\n");
  EXPECT_FALSE(Exists(sim.B("BIG.001")));
}

TEST(DividePieces, FreeSpaceBeyond32BitsDoesNotWrap) {
  struct Case {
    uint64_t free_bytes;
  } cases[] = {
      {1ULL << 42}, {(1ULL << 42) + 5 * 1024}, {0xFFFFFFFFULL * 1024 + 3000}, {1ULL << 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_bytes);
    DivideSim sim;
    std::string src = Bytes(200 * 1024 + 1);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    sim.SetFreeBytes('B', {c.free_bytes});
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", ""});
    EXPECT_EQ(r.code, -1) << r.out;
    ExpectSet(r.records.file_info, {sim.B("BIG.001")}, src, "BIG.BIN", {src.size()});
    // The piece line of the bar plans the source's kilobytes, not the disk.
    EXPECT_NE(r.out.find("         0/    205824   *\n"), std::string::npos);
  }
}

// --- the overwrite question -------------------------------------------------

TEST(DividePieces, OverwriteQuestionAskedOnceForTheFirstPiece) {
  struct Case {
    int key;
    bool overwrite;
  } cases[] = {{'y', true}, {'Y', true}, {'A', false}, {'n', false}, {'\r', false}, {'a', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    DivideSim sim;
    std::string src = Bytes(150 * 1024);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    SimPlatform::WriteFile(sim.B("BIG.001"), "old one");
    SimPlatform::WriteFile(sim.B("BIG.002"), "old two");
    sim.AddKey(c.key);
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1B"});
    const std::string question =
        "There is file which has same filename at target path.:B:BIG.001\n"
        "Overwrite(Y)/Abort(A)  :";
    if (c.overwrite) {
      EXPECT_EQ(r.code, -1);
      EXPECT_EQ(r.out, question + "Overwrite \n" + PieceLine("B:BIG.001", "A:\\BIG.BIN") +
                           PieceLine("B:BIG.002", "A:\\BIG.BIN") + Completed("A:\\BIG.BIN"));
      ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 2), src, "BIG.BIN",
                {102400, 51200});
    } else {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, question + "Aborted   \n");
      EXPECT_EQ(SimPlatform::ReadFile(sim.B("BIG.001")), "old one");
      EXPECT_EQ(SimPlatform::ReadFile(sim.B("BIG.002")), "old two");
    }
  }
}

// A symbolic link at a piece's name is replaced by the piece, never written
// through: the file it points to stays as it was, whether the link was there
// before the run, or was put there between the look at the name and its
// create (the first piece: the question comes then), or while an earlier
// piece was written.
TEST(DividePieces, LinksAtPieceNamesAreReplacedNeverFollowed) {
  // Puts a link at a name just after the probe looked, or just before the
  // create of a piece.
  struct LinkSim : DivideSim {
    std::string after_probe, before_create;  // DOS names
    std::string link, to;                    // host paths
    bool NameTaken(const char* path) override {
      const bool taken = DivideSim::NameTaken(path);
      if (after_probe == path) Plant();
      return taken;
    }
    int CreateWithMode(const char* path, uint32_t mode, int* h) override {
      if (before_create == path) Plant();
      return DivideSim::CreateWithMode(path, mode, h);
    }
    void Plant() {
      EXPECT_EQ(symlink(to.c_str(), link.c_str()), 0);
      after_probe.clear();
      before_create.clear();
    }
  };
  struct Case {
    const char* label;
    const char* file;         // the piece the link stands for
    const char* after_probe;  // where the link is put in the run ("": before it)
    const char* before_create;
    const char* keys;
    bool asked;
    bool done;
  } cases[] = {
      {"link at the first piece, overwritten", "BIG.001", "", "", "y", true, true},
      {"link at the first piece, aborted", "BIG.001", "", "", "A", true, false},
      {"link at the second piece", "BIG.002", "", "", "", false, true},
      {"first piece's link put after the probe", "BIG.001", "B:BIG.001", "", "Y", true, true},
      {"same, aborted", "BIG.001", "B:BIG.001", "", "n", true, false},
      {"second piece's link put before its create", "BIG.002", "", "B:BIG.002", "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LinkSim sim;
    const std::string src = Bytes(150 * 1024);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    const std::string victim = sim.Root() + "/victim";
    SimPlatform::WriteFile(victim, "the victim");
    sim.link = sim.B(c.file);
    sim.to = "../victim";
    sim.after_probe = c.after_probe;
    sim.before_create = c.before_create;
    if (sim.after_probe.empty() && sim.before_create.empty()) sim.Plant();
    sim.AddKeys(c.keys);
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1B"});
    EXPECT_EQ(SimPlatform::ReadFile(victim), "the victim");
    const std::string question =
        "There is file which has same filename at target path.:B:BIG.001\n"
        "Overwrite(Y)/Abort(A)  :";
    const std::string lines = PieceLine("B:BIG.001", "A:\\BIG.BIN") +
                              PieceLine("B:BIG.002", "A:\\BIG.BIN") + Completed("A:\\BIG.BIN");
    if (c.done) {
      EXPECT_EQ(r.code, -1);
      EXPECT_EQ(r.out, (c.asked ? question + "Overwrite \n" : "") + lines);
      ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 2), src, "BIG.BIN",
                {102400, 51200});
      struct stat st;
      ASSERT_EQ(lstat(sim.link.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
    } else {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, question + "Aborted   \n");
    }
    EXPECT_EQ(sim.KeysLeft(), 0u);
    // No temporary name is left behind.
    for (const char* name : {"BIG.001", "BIG.002"}) sim.RemoveTree(sim.B(name));
    EXPECT_EQ(RemoveEmptyFolder(sim.DriveDir('B')), 0) << "leftovers in B:";
    mkdir(sim.DriveDir('B').c_str(), 0777);
  }
}

// An old piece being replaced stays as it was when the new one cannot be
// written whole; the temporary file goes, and the line names the piece.
TEST(DividePieces, FailedReplacementKeepsTheOldPiece) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(150 * 1024));
  SimPlatform::WriteFile(sim.B("BIG.001"), "old one");
  SimPlatform::WriteFile(sim.B("BIG.002"), "old two");
  sim.write_budget = 103424 + 1024 + 500;  // inside the second piece's data
  sim.AddKeys("Y");
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1B"});
  EXPECT_EQ(r.code, 1);
  const std::string line = "\nFailure on writing target file (disk full?).  'B:BIG.002'\n";
  ASSERT_GE(r.out.size(), line.size());
  EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
  EXPECT_EQ(SimPlatform::ReadFile(sim.B("BIG.001")).size(), 103424u);
  EXPECT_EQ(SimPlatform::ReadFile(sim.B("BIG.002")), "old two");
  for (const char* name : {"BIG.001", "BIG.002"}) sim.RemoveTree(sim.B(name));
  EXPECT_EQ(RemoveEmptyFolder(sim.DriveDir('B')), 0) << "leftovers in B:";
}

// A piece that cannot be created is named with the reason the system gave,
// exit 1; the overwrite question is only ever asked for a name that exists.
TEST(DividePieces, PieceThatCannotBeCreatedSaysWhy) {
  struct RefusingSim : DivideSim {
    std::string refused;  // the DOS name whose create fails
    int error = 0;
    int CreateWithMode(const char* path, uint32_t mode, int* h) override {
      if (refused == path) return error;
      return DivideSim::CreateWithMode(path, mode, h);
    }
  };
  struct Case {
    int error;
    const char* piece;
    const char* words;
  } cases[] = {
      {dos_error::kAccessDenied, "B:BIG.001", "permission denied"},
      {dos_error::kTooManyOpenFiles, "B:BIG.001", "too many open files"},
      {dos_error::kWriteProtected, "B:BIG.001", "read-only file system"},
      {dos_error::kDiskFull, "B:BIG.001", "no room left on the drive"},
      {dos_error::kPathNotFound, "B:BIG.001", "no such folder"},
      {dos_error::kGeneralFailure, "B:BIG.001", "general failure"},
      {dos_error::kAccessDenied, "B:BIG.002", "permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.piece) + " " + c.words);
    RefusingSim sim;
    sim.refused = c.piece;
    sim.error = c.error;
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(150 * 1024));
    sim.AddKeys("Y");
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1B"});
    EXPECT_EQ(r.code, 1);
    const std::string line = std::string("Cannot create '") + c.piece + "': " + c.words + ".\n";
    const bool first = std::string(c.piece) == "B:BIG.001";
    EXPECT_EQ(r.out, first ? line : PieceLine("B:BIG.001", "A:\\BIG.BIN") + "\n" + line);
    EXPECT_EQ(sim.KeysLeft(), 1u);  // nothing was asked
    EXPECT_EQ(Exists(sim.B("BIG.002")), false);
  }
}

// A set written over a longer one of the same name names the older pieces
// left after its last in one line below the completion line; none goes.
TEST(DividePieces, OlderPiecesLeftAfterTheLastAreNamed) {
  struct Case {
    int old_pieces;  // BIG.001 to BIG.<old_pieces> there before the run
    const char* line;
  } cases[] = {
      {2, ""},
      {3, "An older piece of this name is left: 'B:BIG.003'.\n"},
      {30, "Older pieces of this name are left: 'B:BIG.003' to 'B:BIG.030'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_pieces);
    DivideSim sim;
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(150 * 1024));
    for (int i = 1; i <= c.old_pieces; ++i)
      SimPlatform::WriteFile(Piece(sim.DriveDir('B'), "BIG", i), "old");
    sim.AddKeys("Y");
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1B"});
    EXPECT_EQ(r.code, -1);
    const std::string done = Completed("A:\\BIG.BIN");
    ASSERT_GE(r.out.size(), done.size() + std::strlen(c.line));
    EXPECT_EQ(r.out.substr(r.out.size() - done.size() - std::strlen(c.line)), done + c.line);
    for (int i = 3; i <= c.old_pieces; ++i) {
      EXPECT_EQ(SimPlatform::ReadFile(Piece(sim.DriveDir('B'), "BIG", i)), "old");
    }
  }
}

// Pieces take their permission bits from the source, never more open than
// it and without an execute bit; the owner keeps reading and writing them;
// the umask applies. An old piece replaced takes them too.
TEST(DividePieces, PiecesAreNeverMoreOpenThanTheirSource) {
  struct Case {
    mode_t source;
    mode_t umask;
    bool old_piece;
    mode_t pieces;
  } cases[] = {
      {0600, 022, false, 0600}, {0640, 022, false, 0640}, {0644, 077, false, 0600},
      {0755, 022, false, 0644}, {0444, 022, false, 0644}, {0666, 002, false, 0664},
      {0600, 022, true, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + (c.old_piece ? " over an old piece" : ""));
    DivideSim sim;
    SimPlatform::WriteFile(sim.A("KEY.BIN"), Bytes(150 * 1024));
    ASSERT_EQ(chmod(sim.A("KEY.BIN").c_str(), c.source), 0);
    if (c.old_piece) {
      SimPlatform::WriteFile(sim.B("KEY.001"), "old");
      ASSERT_EQ(chmod(sim.B("KEY.001").c_str(), 0644), 0);
      sim.AddKeys("Y");
    }
    const mode_t saved = umask(c.umask);
    Result r = Divide(sim, {"A:\\KEY.BIN", "B:", "-1B"});
    umask(saved);
    EXPECT_EQ(r.code, -1) << r.out;
    for (const char* name : {"KEY.001", "KEY.002"}) {
      struct stat st;
      ASSERT_EQ(stat(sim.B(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.pieces) << name;
    }
  }
}

// A source whose mode and date cannot be read is refused before anything is
// written: its pieces could not be made as closed as it is.
TEST(DividePieces, SourceStampThatCannotBeReadIsRefused) {
  struct NoStampSim : DivideSim {
    int GetFileStamp(const char*, FileStamp*) override { return dos_error::kAccessDenied; }
  };
  NoStampSim sim;
  SimPlatform::WriteFile(sim.A("KEY.BIN"), Bytes(5000));
  Result r = Divide(sim, {"A:\\KEY.BIN", "B:", "-1B"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Cannot read the mode and date of 'A:\\KEY.BIN': permission denied.\n");
  EXPECT_FALSE(Exists(sim.B("KEY.001")));
}

// A missing folder is named at once, before the overwrite question that
// its name, which cannot be made, would otherwise raise.
TEST(DividePieces, MissingTargetFolderIsNamedBeforeAnyQuestion) {
  for (const char* target : {"B:\\NOPE", "B:\\NOPE\\DEEPER", "Q:"}) {
    SCOPED_TRACE(target);
    DivideSim sim;
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(5000));
    sim.AddKeys("Y");
    Result r = Divide(sim, {"A:\\BIG.BIN", target, "-1B"});
    EXPECT_EQ(r.code, 1);
    std::string shown = target;
    if (shown.back() != ':') shown += "\\";
    EXPECT_EQ(r.out, "Target folder does not exist. '" + shown + "'\n");
    EXPECT_EQ(sim.KeysLeft(), 1u);
  }
}

// --- failures of the run ----------------------------------------------------

TEST(DividePieces, FixedTargetSmallerThanDivideSize) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(300 * 1024));
  sim.SetFreeBytes('B', {51 * 1024});
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Too short free area on target drive.   \n");
  EXPECT_FALSE(Exists(sim.B("BIG.001")));
}

TEST(DividePieces, FixedTargetFillsUpAtTheThirdPiece) {
  DivideSim sim;
  std::string src = Bytes(300 * 1024);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
  sim.SetFreeBytes('B', {301 * 1024, 201 * 1024, 99 * 1024});
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1B"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") + PieceLine("B:BIG.002", "A:\\BIG.BIN") +
                       "Too short free area on target drive.   \n");
  EXPECT_TRUE(Exists(sim.B("BIG.002")));
  EXPECT_FALSE(Exists(sim.B("BIG.003")));
}

TEST(DividePieces, MissingSource) {
  DivideSim sim;
  Result r = Divide(sim, {"A:\\NONE.BIN", "B:", ""});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "No source file for divide. 'A:\\NONE.BIN'\nUsage is show with ' karv -h '.\n");
  EXPECT_EQ(sim.writes, 0);
}

TEST(DividePieces, SourceThatIsAFolderIsAWrongFilename) {
  DivideSim sim;
  mkdir(sim.A("DIR.X").c_str(), 0777);
  sim.AddKeys("x");  // the file information's own complaint waits for a key
  Result r = Divide(sim, {"A:\\DIR.X", "B:", "-1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Wrong filename for divide. 'A:\\DIR.X'\n"), std::string::npos) << r.out;
  EXPECT_FALSE(Exists(sim.B("DIR.001")));
}

TEST(DividePieces, SourceThatIsADeviceIsAWrongFilename) {
  DivideSim sim;
  sim.AddKeys("x");  // a device opens as no file: the file information's complaint waits for a key
  Result r = Divide(sim, {"/dev/zero", "B:", "-1"});
  EXPECT_EQ(r.code, 1);
  const std::string line = "Wrong filename for divide. '/dev/zero'\n";
  ASSERT_GE(r.out.size(), line.size());
  EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
  EXPECT_FALSE(Exists(sim.B("zero.001")));
}

TEST(DividePieces, HeapFailureWarnsAndStillDivides) {
  for (const char* options : {"-1B", "-1GB"}) {
    SCOPED_TRACE(options);
    DivideSim sim;
    sim.FailHeap(true);
    std::string src = Bytes(230 * 1024 + 7);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", options});
    EXPECT_EQ(r.code, -1);
    const std::string warning =
        "*Failure on get main memory,so it uses GVRAM.\n"
        " But it is dainger,it may be cause system down.\n";
    EXPECT_EQ(r.out.compare(0, warning.size(), warning), 0) << r.out;
    ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 3), src, "BIG.BIN",
              {102400, 102400, 30 * 1024 + 7});
  }
}

TEST(DividePieces, HeapFailureWithSmallBufferLeavesVramAlone) {
  DivideSim sim;
  sim.FailHeap(true);
  std::memset(sim.Vram(), 0x5A, kVramBytes);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(70 * 1024));
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1GB"});
  EXPECT_EQ(r.code, -1);
  const uint8_t* v = sim.Vram();
  size_t touched = 0;
  for (size_t i = 0; i < kVramBytes; ++i) touched += v[i] != 0x5A;
  EXPECT_EQ(touched, 0u);
}

// --- faults the divide must not pass over -----------------------------------

TEST(DividePieces, FailedOrShortWriteNamesThePiece) {
  struct Case {
    const char* label;
    const char* options;
    int64_t budget;  // bytes the target takes before it is full
    const char* piece;
  } cases[] = {
      {"header of the first piece", "-1B", 500, "B:BIG.001"},
      {"nothing at all", "-1B", 0, "B:BIG.001"},
      {"inside the first piece, large chunks", "-1B", 1024 + 70000, "B:BIG.001"},
      {"inside the first piece, small buffer", "-1GB", 1024 + 70000, "B:BIG.001"},
      {"header of the second piece", "-1B", 103424 + 10, "B:BIG.002"},
      {"inside the second piece with bar", "-1", 103424 + 1024 + 3000, "B:BIG.002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DivideSim sim;
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(250 * 1024));
    sim.write_budget = c.budget;
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", c.options});
    EXPECT_EQ(r.code, 1);
    std::string line =
        std::string("\nFailure on writing target file (disk full?).  '") + c.piece + "'\n";
    ASSERT_GE(r.out.size(), line.size());
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
    EXPECT_EQ(r.out.find("complited"), std::string::npos);
  }
}

// A piece, or a recovery piece, that loses its name while it is written
// (removed, or its folder removed) is named and the run ends with exit 1.
TEST(DividePieces, PieceRemovedWhileWrittenIsNamedAndNoSuccess) {
  // Removes the named file just before its handle is asked for its name.
  struct VanishSim : DivideSim {
    std::string name;  // the DOS name whose file goes
    std::string host;
    int handle = -1;
    int CreateTruncate(const char* path) override {
      const int h = DivideSim::CreateTruncate(path);
      if (name == path) handle = h;
      return h;
    }
    int CreateWithMode(const char* path, uint32_t mode, int* h) override {
      const int rc = DivideSim::CreateWithMode(path, mode, h);
      if (name == path) handle = *h;
      return rc;
    }
    int HandleHasName(int h) override {
      if (h == handle) std::remove(host.c_str());
      return DivideSim::HandleHasName(h);
    }
  };
  struct Case {
    const char* label;
    const char* options;
    int recovery;
    const char* piece;
    const char* file;
  } cases[] = {
      {"second piece", "-1B", 0, "B:BIG.002", "BIG.002"},
      {"second piece with bar", "-1", 0, "B:BIG.002", "BIG.002"},
      {"recovery piece", "-1B", 1, "B:BIG.R01", "BIG.R01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VanishSim sim;
    sim.name = c.piece;
    sim.host = sim.B(c.file);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(250 * 1024));
    Result r;
    const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", c.options};
    ParseCommandLine(4, argv, r.records.settings, r.records.paths);
    r.records.extras.recovery = c.recovery;
    RunDivide(sim, &r);
    EXPECT_EQ(r.code, 1);
    const std::string line =
        std::string("\nFile was removed while it was written.  '") + c.piece + "'\n";
    ASSERT_GE(r.out.size(), line.size());
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
    EXPECT_EQ(r.out.find("complited"), std::string::npos);
    EXPECT_FALSE(Exists(sim.host));
  }
}

TEST(DividePieces, WriteFailureWithBarClearsTheBarFirst) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(1500));
  sim.write_budget = 1024 + 100;
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-AG"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") + "\n" + kScale +
                       Bar(0, 2048, 1, 0, 1500, 1) + Clear() +
                       "\nFailure on writing target file (disk full?).  'B:BIG.001'\n");
}

TEST(DividePieces, SourceShorterThanItsSizeIsReported) {
  for (const char* options : {"-1B", "-1GB"}) {
    SCOPED_TRACE(options);
    DivideSim sim;
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(250 * 1024));
    sim.read_budget = 150 * 1024;  // the rest cannot be read
    Result r = Divide(sim, {"A:\\BIG.BIN", "B:", options});
    EXPECT_EQ(r.code, 1);
    // The short piece the source ended in is named last.
    std::string line =
        "\nSource file could not be read to its end.  'A:\\BIG.BIN'\n"
        "Incomplete file kept: 'B:BIG.002'\n";
    ASSERT_GE(r.out.size(), line.size());
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
    EXPECT_EQ(r.out.find("complited"), std::string::npos);
    // The room set aside for the second piece neither makes it look longer
    // nor stays taken past its data.
    const std::string second = Piece(sim.DriveDir('B'), "BIG", 2);
    EXPECT_EQ(SimPlatform::ReadFile(second).size(), 1024u + 50 * 1024);
    struct stat st;
    ASSERT_EQ(stat(second.c_str(), &st), 0);
    EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, 1024u + 50 * 1024 + 4096);
  }
}

// A failure comes back to the caller as its exit code, never as an end of
// the process; a piece left incomplete is still noted for the run's end.
TEST(DividePieces, FailuresComeBackAsTheirExitCode) {
  struct Case {
    const char* label;
    const char* options;
    int64_t write_budget;
    int64_t read_budget;
    uint64_t free_b;
    const char* keys;
    bool old_piece;
    const char* noted;  // the end of the run's line, "" for none
  } cases[] = {
      {"write failure", "-1B", 500, -1, kPlenty, "", false, ""},
      {"source shorter than its size", "-1B", -1, 150 * 1024, kPlenty, "", false,
       "Incomplete file kept: 'B:BIG.002'\n"},
      {"Space at the media prompt", "-B", -1, -1, 1000, " ", false, ""},
      {"overwrite refused", "-1B", -1, -1, kPlenty, "A", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DivideSim sim;
    sim.AddDrive('B', true);
    sim.SetFreeBytes('B', {c.free_b});
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(250 * 1024));
    if (c.old_piece) SimPlatform::WriteFile(sim.B("BIG.001"), "old");
    sim.write_budget = c.write_budget;
    sim.read_budget = c.read_budget;
    sim.AddKeys(c.keys);
    JobRecords records;
    const char* argv[] = {"karv", "A:\\BIG.BIN", "B:", c.options};
    ParseCommandLine(4, argv, records.settings, records.paths);
    const Job job = records.On(sim);
    int returned = 0;
    EXPECT_EQ(RunToExit([&] { returned = DividePieces(job); }), -1);
    EXPECT_EQ(returned, 1);
    char line[256];
    const size_t n = PartialFileLine(line, sizeof line);
    EXPECT_EQ(std::string(line, n), c.noted);
    if (c.old_piece) {
      EXPECT_EQ(SimPlatform::ReadFile(sim.B("BIG.001")), "old");
    }
  }
}

TEST(DividePieces, NeverOverwritesItsOwnSource) {
  struct Case {
    const char* label;
    const char* source;  // on A:, divided into A:
    size_t size;
    uint32_t kb;  // 0: size by free space
    bool refused;
  } cases[] = {
      {"first piece is the source", "DATA.001", 5000, 100, true},
      {"third piece is the source", "DATA.003", 250 * 1024, 100, true},
      {"source needs one piece only", "DATA.003", 5000, 100, false},
      {"free-space sizing, any number", "DATA.007", 5000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DivideSim sim;
    std::string src = Bytes(c.size);
    SimPlatform::WriteFile(sim.A(c.source), src);
    std::string path = std::string("A:\\") + c.source;
    Result r = c.kb ? DivideKb(sim, path.c_str(), "A:\\", "-B", c.kb)
                    : Divide(sim, {path.c_str(), "A:\\", "-B"});
    EXPECT_TRUE(SimPlatform::ReadFile(sim.A(c.source)) == src) << "source changed";
    if (c.refused) {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, "A piece would overwrite the source file itself. '" + path + "'\n");
      EXPECT_FALSE(Exists(sim.A("DATA.002")));
    } else {
      EXPECT_EQ(r.code, -1) << r.out;
      ExpectSet(r.records.file_info, {sim.A("DATA.001")}, src, c.source, {c.size});
    }
  }
}

TEST(DividePieces, SourceAsPieceUnderAnotherName) {
  // A hard link: another name, the same file on disk.
  DivideSim sim;
  std::string src = Bytes(5000);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
  ASSERT_EQ(link(sim.A("BIG.BIN").c_str(), sim.B("BIG.001").c_str()), 0);
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "A piece would overwrite the source file itself. 'B:BIG.001'\n");
  EXPECT_TRUE(SimPlatform::ReadFile(sim.A("BIG.BIN")) == src);
}

TEST(DividePieces, MoreThan999FixedPiecesRefusedBeforeWriting) {
  struct Case {
    size_t size;
    uint32_t kb;
    bool refused;
  } cases[] = {
      {999 * 1024 + 1, 1, true},
      {5000, 0, true},  // a piece size of 0 would never end
      {0, 0, false},
      {999 * 1024, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DivideSim sim;
    std::string src = Bytes(c.size);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    Result r = DivideKb(sim, "A:\\BIG.BIN", "B:", "-B", c.kb);
    if (c.refused) {
      EXPECT_EQ(r.code, 1);
      char want[200];
      std::snprintf(want, sizeof want,
                    "Too many pieces: more than 999 pieces of %u kbyte would be needed. "
                    "'A:\\BIG.BIN'\n",
                    c.kb);
      EXPECT_EQ(r.out, want);
      EXPECT_FALSE(Exists(sim.B("BIG.001")));
      EXPECT_EQ(sim.writes, 0);
    } else {
      EXPECT_EQ(r.code, -1) << r.out.substr(0, 300);
      size_t n = c.size == 0 ? 1 : 999;
      std::vector<size_t> data(n, c.size == 0 ? 0 : 1024);
      ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", n), src, "BIG.BIN", data);
    }
  }
}

TEST(DividePieces, FreeSpaceSizingStopsBeforeAPiece999ThatIsNotLast) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(999 * 5 * 1024 + 1));
  sim.SetFreeBytes('B', {6 * 1024});  // every piece gets 5 KB
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-B"});
  EXPECT_EQ(r.code, 1);
  const std::string tail =
      PieceLine("B:BIG.998", "A:\\BIG.BIN") +
      "\nToo many pieces: the set would need more than 999 pieces.  'B:BIG.999'\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_TRUE(Exists(sim.B("BIG.998")));
  EXPECT_FALSE(Exists(sim.B("BIG.999")));
}

TEST(DividePieces, FreeSpaceSizingMayEndExactlyAt999) {
  DivideSim sim;
  std::string src = Bytes(999 * 5 * 1024);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
  sim.SetFreeBytes('B', {6 * 1024});
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-B"});
  EXPECT_EQ(r.code, -1);
  ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 999), src, "BIG.BIN",
            std::vector<size_t>(999, 5 * 1024));
}

TEST(DividePieces, NamesBeyondTheRecordAreRefusedBeforeWriting) {
  DivideSim sim;
  const std::string name = std::string(177, 'n') + ".bin";  // 181 bytes
  SimPlatform::WriteFile(sim.A(name), "x");
  const std::string path = "A:\\" + name;
  Result r = Divide(sim, {path.c_str(), "B:", "-1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Source file name is longer than 180 bytes; a piece set cannot hold it. '" +
                       path + "'\n");
  EXPECT_FALSE(Exists(sim.B(std::string(177, 'n') + ".001")));
  EXPECT_EQ(sim.writes, 0);
}

TEST(DividePieces, LongNamesGoIntoTheRecordWithAShortNameInTheField) {
  struct Case {
    std::string name;
    const char* short_name;
    std::string stem;
  };
  const Case cases[] = {
      {"ABCDEFGHIJ.KLMNO", "ABCDEF~1.KLM", "ABCDEFGHIJ"},  // 16 bytes
      {"holiday video 2026.mp4", "HOLIDA~1.MP4", "holiday video 2026"},
      {std::string(176, 'b') + ".bin", "BBBBBB~1.BIN", std::string(176, 'b')},  // 180 bytes
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "\x93\xFA\x96{.TXT", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"a+b.c", "A_B~1.C", "a+b"},  // short, but not a name DOS accepts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DivideSim sim;
    std::string src = Bytes(250 * 1024);
    SimPlatform::WriteFile(sim.A(c.name), src);
    const std::string path = "A:\\" + c.name;
    Result r = Divide(sim, {path.c_str(), "B:", "-1B"});
    ASSERT_EQ(r.code, -1) << r.out;
    ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), c.stem, 3), src, c.short_name,
              {102400, 102400, 51200}, c.name.c_str());
  }
}

TEST(DividePieces, FourGiBAndMoreKeepTheHighBitsInTheRecord) {
  DivideSim sim;
  // 4 GiB + 5, sparse. The first piece is written whole, then the second
  // piece's header write fails, so that the test reads 128 MB, not 4 GiB.
  std::string huge = sim.A("HUGE.BIN");
  SimPlatform::WriteFile(huge, "");
  ASSERT_EQ(truncate(huge.c_str(), (1LL << 32) + 5), 0);
  sim.write_budget = 1024 + 128000 * 1024;
  Result r = Divide(sim, {"A:\\HUGE.BIN", "B:", "-OB"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Failure on writing target file (disk full?).  'B:HUGE.002'\n"),
            std::string::npos)
      << r.out;
  std::string p = SimPlatform::ReadFile(sim.B("HUGE.001"));
  ASSERT_EQ(p.size(), 1024u + 128000 * 1024);
  const uint8_t* h = reinterpret_cast<const uint8_t*>(p.data());
  EXPECT_EQ(GetHeaderSize(h), 5u);
  EXPECT_EQ(GetHeaderSize64(h), (1ULL << 32) + 5);
  EXPECT_EQ(GetHeaderPieceNumber(h), 1);
  ExtensionRecord record;
  ASSERT_TRUE(ReadExtensionRecord(h, &record));
  EXPECT_EQ(record.size_high, 1u);
  EXPECT_EQ(record.name_length, 0);
  EXPECT_EQ(record.data_crc, Crc32Update(0, p.data() + 1024, p.size() - 1024));
  char name[kHeaderNameSize + 1];
  GetHeaderName(h, name);
  EXPECT_STREQ(name, "HUGE.BIN");
}

TEST(DividePieces, FailedHeaderRewriteNamesThePiece) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(1500));
  sim.fail_write_at = true;
  Result r = Divide(sim, {"A:\\BIG.BIN", "B:", "-1B"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") +
                       "\nFailure on writing target file (disk full?).  'B:BIG.001'\n");
}

TEST(DividePieces, FifteenByteNamesStayInTheField) {
  DivideSim sim;
  std::string src = Bytes(10);
  SimPlatform::WriteFile(sim.A("ABCDEFGHIJ.KLMN"), src);  // 15 bytes fit
  Result r = Divide(sim, {"A:\\ABCDEFGHIJ.KLMN", "B:", "-1B"});
  EXPECT_EQ(r.code, -1) << r.out;
  ExpectSet(r.records.file_info, {sim.B("ABCDEFGHIJ.001")}, src, "ABCDEFGHIJ.KLMN", {10});
}

TEST(DividePieces, HeaderKeepsTheSourceIdentity) {
  DivideSim sim;
  std::string src = Bytes(3000);
  SimPlatform::WriteFile(sim.A("Mixed.Case"), src);
  chmod(sim.A("Mixed.Case").c_str(), 0444);
  Result r = Divide(sim, {"A:\\Mixed.Case", "B:", "-1B"});
  EXPECT_EQ(r.code, -1);
  std::string p = SimPlatform::ReadFile(sim.B("Mixed.001"));
  const uint8_t* h = reinterpret_cast<const uint8_t*>(p.data());
  EXPECT_EQ(GetHeaderAttributes(h) & 0x01, 0x01) << "read-only kept";
  FindData fd;
  ASSERT_EQ(Plat().FindFirst("A:\\Mixed.Case", dos_attr::kAnyFile, &fd), 0);
  EXPECT_EQ(GetHeaderTime(h), fd.time);
  EXPECT_EQ(GetHeaderDate(h), fd.date);
  ExpectSet(r.records.file_info, {sim.B("Mixed.001")}, src, "Mixed.Case", {3000});
}

// --- a piece size in bytes -------------------------------------------------

// Parses a command line, then gives every piece but the last `bytes` bytes.
Result DivideBytes(DivideSim& sim, const char* source, const char* target, const char* options,
                   uint32_t bytes) {
  Result r;
  const char* argv[] = {"karv", source, target, options};
  ParseCommandLine(4, argv, r.records.settings, r.records.paths);
  r.records.extras.piece_bytes = bytes;
  RunDivide(sim, &r);
  return r;
}

// Exact to the byte, over the letters and over the free space, with either
// buffer; the data need not be a whole number of kilobytes.
TEST(DividePieceBytes, EveryPieceButTheLastHasTheGivenBytes) {
  struct Case {
    uint32_t bytes;
    size_t size;
    const char* options;
  } cases[] = {
      {1, 5, "-B"},          {1000, 3000, "-AB"},          {1000, 3001, "-1GB"},
      {1023, 2046, "-FB"},   {1023, 2050, "-GB"},          {1025, 3075, "-MB"},
      {1025, 4000, "-FGB"},  {1474560, 2 * 1474560, "-B"}, {1474560, 3000000, "-OB"},
      {70000, 140001, "-B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " " + std::to_string(c.size) + c.options);
    DivideSim sim;
    std::string src = Bytes(c.size);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    Result r = DivideBytes(sim, "A:\\BIG.BIN", "B:", c.options, c.bytes);
    EXPECT_EQ(r.code, -1) << r.out;
    std::vector<size_t> data;
    for (size_t at = 0; at < c.size; at += c.bytes)
      data.push_back(std::min<size_t>(c.bytes, c.size - at));
    ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", data.size()), src, "BIG.BIN",
              data);
    EXPECT_FALSE(Exists(Piece(sim.DriveDir('B'), "BIG", static_cast<int>(data.size()) + 1)));
    EXPECT_EQ(sim.LiveBlocks(), 0);
  }
}

// The bar measures each piece by its planned bytes and steps by 60 KB (or
// 1 KB), the last step of a piece taking what is left.
TEST(DividePieceBytes, BarMeasuresThePlannedBytes) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(100000));
  Result r = DivideBytes(sim, "A:\\BIG.BIN", "B:", "-M", 70000);
  EXPECT_EQ(r.code, -1) << r.out;
  const uint64_t F = 100000;
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") + "\n" + kScale +
                       Bar(0, 70000, 1, 0, F, 1) + Bar(61440, 70000, 44, 61440, F, 31) + Clear() +
                       PieceLine("B:BIG.002", "A:\\BIG.BIN") + "\n" + kScale +
                       Bar(0, 30000, 1, 70000, F, 36) + Clear() + Completed("A:\\BIG.BIN"));

  DivideSim small;
  SimPlatform::WriteFile(small.A("BIG.BIN"), Bytes(1500));
  r = DivideBytes(small, "A:\\BIG.BIN", "B:", "-G", 1500);
  EXPECT_EQ(r.code, -1) << r.out;
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") + "\n" + kScale +
                       Bar(0, 1500, 1, 0, 1500, 1) + Bar(1024, 1500, 35, 1024, 1500, 35) + Clear() +
                       Completed("A:\\BIG.BIN"));
}

TEST(DividePieceBytes, EmptySourceGivesOnePieceAndOneBar) {
  DivideSim sim;
  SimPlatform::WriteFile(sim.A("BIG.BIN"), "");
  Result r = DivideBytes(sim, "A:\\BIG.BIN", "B:", "", 1000);
  EXPECT_EQ(r.code, -1) << r.out;
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") + "\n" + kScale + Bar(0, 0, 51, 0, 0, 51) +
                       Clear() + Completed("A:\\BIG.BIN"));
  ExpectSet(r.records.file_info, {sim.B("BIG.001")}, "", "BIG.BIN", {0});
}

// 999 pieces are the limit, counted from the bytes; the refusal names the
// size in bytes and writes nothing.
TEST(DividePieceBytes, MoreThan999PiecesRefusedBeforeWriting) {
  {
    DivideSim sim;
    SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(999 * 1000 + 1));
    Result r = DivideBytes(sim, "A:\\BIG.BIN", "B:", "-B", 1000);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.out,
        "Too many pieces: more than 999 pieces of 1000 byte would be needed. 'A:\\BIG.BIN'\n");
    EXPECT_EQ(sim.writes, 0);
  }
  {
    DivideSim sim;
    std::string src = Bytes(999 * 10);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    Result r = DivideBytes(sim, "A:\\BIG.BIN", "B:", "-B", 10);
    EXPECT_EQ(r.code, -1) << r.out.substr(0, 200);
    ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 999), src, "BIG.BIN",
              std::vector<size_t>(999, 10));
  }
}

// A fixed drive must have room for the piece's bytes rounded up to a
// kilobyte: 10,241 bytes need 11 KB (free space less one kilobyte).
TEST(DividePieceBytes, FixedDriveRoomInKilobytesRoundedUp) {
  struct Case {
    uint64_t free_bytes;
    bool fits;
  } cases[] = {{12 * 1024, true}, {12 * 1024 - 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_bytes);
    DivideSim sim;
    std::string src = Bytes(15000);
    SimPlatform::WriteFile(sim.A("BIG.BIN"), src);
    sim.SetFreeBytes('B', {c.free_bytes});
    Result r = DivideBytes(sim, "A:\\BIG.BIN", "B:", "-FB", 10241);
    if (c.fits) {
      EXPECT_EQ(r.code, -1) << r.out;
      ExpectSet(r.records.file_info, Pieces(sim.DriveDir('B'), "BIG", 2), src, "BIG.BIN",
                {10241, 15000 - 10241});
    } else {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, "Too short free area on target drive.   \n");
      EXPECT_FALSE(Exists(sim.B("BIG.001")));
    }
  }
}

// A size of one's own is a fixed size: on removable media no free-space
// sizing, and a short write is a failure, not a full medium.
TEST(DividePieceBytes, RemovableMediaNeitherSizeNorEndThePiece) {
  DivideSim sim;
  sim.AddDrive('B', /*removable=*/true);
  SimPlatform::WriteFile(sim.A("BIG.BIN"), Bytes(300000));
  sim.SetFreeBytes('B', {50 * 1024, 0});
  sim.write_budget = 1024 + 40000;
  Result r = DivideBytes(sim, "A:\\BIG.BIN", "B:", "-FB", 100000);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, PieceLine("B:BIG.001", "A:\\BIG.BIN") +
                       "\nFailure on writing target file (disk full?).  'B:BIG.001'\n");
}

}  // namespace
}  // namespace karv

namespace karv {
namespace {

// A recovery piece's media prompt answered with Return is gone back up over
// as a data piece's is: the recovery piece's line covers it.
TEST(DivideRecoveryPieces, AnAnsweredMediaPromptIsCoveredByTheRecoveryPiecesLine) {
  SimPlatform sim;
  sim.AddDrive('B', /*removable=*/true);
  SimPlatform::WriteFile(sim.DriveDir('A') + "/DATA.BIN", std::string(10 * 1024 + 77, 'k'));
  JobRecords r;
  const char* argv[] = {"karv", "A:\\DATA.BIN", "B:\\", "-B"};
  ParseCommandLine(4, argv, r.settings, r.paths);
  r.settings.fixed_piece_size = true;
  r.settings.divide_size = 4;
  r.extras.recovery = 1;
  // Too little room for the recovery piece until a medium with room is put in.
  sim.SetFreeBytes('B', {100});
  sim.AddKey('\r', [&sim] { sim.SetFreeBytes('B', {1u << 20}); });
  const Job job = r.On(sim);
  ASSERT_EQ(DivideToExit(job), -1) << sim.Output();
  const std::string out = sim.Output();
  const std::string prompt =
      "No free area. Change media.\t\t\t\t\t\t      \nRestart[Return], Abort[Space]\n";
  const size_t at = out.find(prompt);
  ASSERT_NE(at, std::string::npos) << out;
  const std::string covered = "\eM\eMDiv.targetfile =B:\\DATA.R01  <-  Recovery piece 1/1\r";
  EXPECT_EQ(out.substr(at + prompt.size(), covered.size()), covered) << out;
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

}  // namespace
}  // namespace karv
