/*
 * Runs JudgeBeforeSending on a file of one header block and 1000 patterned bytes, opened through
 * Vodarn on a simulated platform. A row bends at most one expected value (the record's CRC, the
 * table's CRC or length, the directory size) and names the verdict due. The next read from the
 * same handle then shows where the call left the file.
 */
#include "combine/judge_before_sending.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "combine/piece_set_test_support.h"
#include "pieceset/crc32.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"
#include "services/vodarn.h"

namespace karv {
namespace {

using testing_sets::PatternBytes;

// A piece of 1000 data bytes read through blocks of 96, each case with its
// own record CRC, table and directory size.
TEST(JudgeBeforeSending, ReadsToTheEndJudgesAndGoesBackOnlyWhenOk) {
  struct Row {
    const char* what;
    uint32_t crc_change;  ///< xor on the record's CRC
    bool table;
    uint64_t length_change;  ///< added to the table's length
    uint32_t table_crc_change;
    bool check_table_crc;
    uint64_t entry_change;  ///< added to the directory size
    PieceVerdict verdict;
  };
  const Row rows[] = {
      {"whole, no table", 0, false, 0, 0, false, 0, PieceVerdict::kOk},
      {"whole, in the table", 0, true, 0, 0, true, 0, PieceVerdict::kOk},
      {"its record's CRC differs", 1, true, 0, 0, true, 0, PieceVerdict::kCrcDiffers},
      {"the table's CRC differs", 0, true, 0, 1, true, 0, PieceVerdict::kTableCrc},
      {"the table's CRC differs, unchecked", 0, true, 0, 1, false, 0, PieceVerdict::kOk},
      {"the table's length differs", 0, true, 1, 0, true, 0, PieceVerdict::kLengthDiffers},
      {"cut short of its entry", 0, false, 0, 0, false, 10, PieceVerdict::kCutShort},
  };
  const std::string data = PatternBytes(1000);
  const uint32_t crc = Crc32Update(0, data.data(), data.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SimPlatform sim;
    Vodarn files(sim);
    std::ofstream(sim.DriveDir('A') + "/P.001", std::ios::binary)
        << std::string(kPieceHeaderSize, 'h') << data;
    const Handle h = files.Open("A:\\P.001", "rb");
    ASSERT_NE(h, 0);
    uint8_t header[kPieceHeaderSize];
    // Reading the header leaves the handle at the first data byte, which is where
    // JudgeBeforeSending expects the piece to stand.
    ASSERT_EQ(files.Read(header, 1, kPieceHeaderSize, h), kPieceHeaderSize);

    SetView set = SetView();
    set.have_table = row.table;
    set.table.data_pieces = 2;
    set.table.lengths[0] = data.size() + row.length_change;
    set.table.crcs[0] = crc ^ row.table_crc_change;
    PieceData piece = PieceData();
    piece.files = &files;
    piece.piece = h;
    // The directory size counts the header too. With entry_change 10 it promises 1010 data bytes
    // where the file holds 1000, so the read ends early.
    piece.entry_size = kPieceHeaderSize + data.size() + row.entry_change;
    piece.header_bytes = kPieceHeaderSize;
    piece.check_crc = true;
    piece.sum_crc = true;
    // An xor with 1 flips the lowest bit, so the wanted CRC is sure to differ; an xor with 0
    // leaves it right.
    piece.want_crc = crc ^ row.crc_change;

    // 96 does not divide 1000: ten full blocks make 960 bytes and a last one of 40 follows, so a
    // partial block is covered too.
    uint8_t buffer[96];
    EXPECT_EQ(JudgeBeforeSending(set, 1, piece, row.check_table_crc, buffer, sizeof buffer),
              row.verdict);
    // The counters of the caller's piece must still be zero, or the read that sends the data would
    // start from the totals of the first.
    EXPECT_EQ(piece.bytes, 0u);
    EXPECT_EQ(piece.crc, 0u);
    char next[16] = {};
    const uint32_t got = files.Read(next, 1, sizeof next, h);
    if (row.verdict == PieceVerdict::kOk) {
      // Back where its data starts, for the read that sends it.
      ASSERT_EQ(got, sizeof next);
      EXPECT_EQ(std::string(next, got), data.substr(0, sizeof next));
    } else {
      // A refused piece is not put back: its data was read to the end of the file, so nothing is
      // left to read.
      EXPECT_EQ(got, 0u);
    }
    files.Close(h);
  }
}

}  // namespace
}  // namespace karv
