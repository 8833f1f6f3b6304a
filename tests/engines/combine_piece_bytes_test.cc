// Sets whose pieces hold data that is no whole number of kilobytes (a piece
// size given in bytes) combine like any other: the header, the extension
// record and the combine need nothing of their own for them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/job.h"
#include "combine/combine.h"
#include "combine/combine_test_support.h"
#include "divide/divide.h"
#include "divide/divide_test_support.h"
#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = static_cast<uint32_t>(n) * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

int RunEngine(SimPlatform& sim, const char* source, const char* target, const char* options,
              uint32_t piece_bytes, bool divide) {
  JobRecords records;
  const char* argv[] = {"karv", source, target, options};
  ParseCommandLine(4, argv, records.settings, records.paths);
  records.extras.piece_bytes = piece_bytes;
  sim.TakeOutput();
  const Job job = records.On(sim);
  return divide ? DivideToExit(job) : CombineAsEntry(job);
}

std::string PieceName(const std::string& dir, size_t n) {
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".%03zu", n);
  return dir + "/BIG" + suffix;
}

TEST(CombinePieceBytes, RoundTripsOfByteSizedPieces) {
  struct Case {
    uint32_t bytes;
    size_t size;
  } cases[] = {
      {1, 7},
      {1000, 5000},
      {1000, 5003},
      {1023, 3 * 1023},
      {1023, 3 * 1023 + 1022},
      {1025, 4 * 1025},
      {1025, 4 * 1025 + 1},
      {1474560, 2 * 1474560},
      {1474560, 2 * 1474560 + 777},
      {25000000, 25000000},
      {25000000, 25000000 + 4097},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " " + std::to_string(c.size));
    SimPlatform sim;
    sim.SetFreeBytes('A', {1ULL << 36});
    mkdir((sim.DriveDir('A') + "/SET").c_str(), 0777);
    const std::string data = Bytes(c.size);
    SimPlatform::WriteFile(sim.DriveDir('A') + "/BIG.BIN", data);
    ASSERT_EQ(RunEngine(sim, "A:\\BIG.BIN", "A:\\SET", "-B", c.bytes, true), -1) << sim.Output();
    const size_t pieces = (c.size + c.bytes - 1) / c.bytes;
    for (size_t i = 1; i <= pieces; ++i) {
      const std::string piece = SimPlatform::ReadFile(PieceName(sim.DriveDir('A') + "/SET", i));
      const size_t want = i < pieces ? c.bytes : c.size - (pieces - 1) * c.bytes;
      ASSERT_EQ(piece.size(), kPieceHeaderSize + want) << i;
      const uint8_t* h = reinterpret_cast<const uint8_t*>(piece.data());
      EXPECT_EQ(GetHeaderPieceNumber(h), i < pieces ? i : kLastPieceNumber);
      EXPECT_EQ(GetHeaderSize(h), c.size);
      ExtensionRecord record;
      ASSERT_TRUE(ReadExtensionRecord(h, &record));
      EXPECT_EQ(record.data_crc, Crc32Update(0, piece.data() + kPieceHeaderSize, want));
    }
    // With the checks (every data CRC) and without (the kernel's copy), the
    // large chunks and the small ones, the bar on and off.
    for (const char* options : {"-C", "-CB", "-CNB", "-CGB"}) {
      SCOPED_TRACE(options);
      const std::string out = sim.DriveDir('A') + "/OUT";
      SimPlatform::RemoveTree(out);
      mkdir(out.c_str(), 0777);
      // At 25 MB the bar and the 1 KB copy only cost time: "-CB" and "-CNB".
      if (c.size > 4000000 && options[2] != 'B' && options[2] != 'N') continue;
      ASSERT_EQ(RunEngine(sim, "A:\\SET\\BIG.001", "A:\\OUT", options, 0, false), -1)
          << sim.Output();
      EXPECT_TRUE(SimPlatform::ReadFile(out + "/BIG.BIN") == data);
      EXPECT_NE(sim.Output().find("is complited on combining."), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace karv
