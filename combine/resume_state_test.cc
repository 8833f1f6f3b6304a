#include "combine/resume_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim_platform.h"
#include "services/vodarn.h"

namespace karv {
namespace {

class ResumeStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < sizeof block_; ++i) block_[i] = static_cast<uint8_t>(i * 7);
    output_ = files_.Open("A:\\BIG.BIN", "wb");
    ASSERT_NE(output_, 0);
  }
  void TearDown() override { files_.Close(output_); }
  std::string Host() const { return sim_.DriveDir('A') + "/BIG.BIN.karv-partial.state"; }
  int Read(RecordedPiece* pieces, uint64_t* size) {
    uint8_t block[kPieceHeaderSize] = {};
    const int n = ReadResumeState(files_, "A:\\BIG.BIN", block, size, pieces, 10);
    if (n != 0) {
      EXPECT_EQ(std::memcmp(block, block_, sizeof block), 0);
    }
    return n;
  }

  SimPlatform sim_;
  Vodarn files_{sim_};
  Handle output_ = 0;
  uint8_t block_[kPieceHeaderSize];
};

TEST_F(ResumeStateTest, PiecesReadBackInOrder) {
  ResumeState state;
  ASSERT_TRUE(BeginResumeState(files_, &state, "A:\\BIG.BIN", block_, 1ULL << 33));
  RecordPiece(files_, &state, output_, 1, 4096, 0x11111111u);
  RecordPiece(files_, &state, output_, 2, 1ULL << 32, 0x22222222u);
  EXPECT_EQ(state.pieces, 2);
  EndResumeState(files_, &state, false);
  RecordedPiece pieces[10] = {};
  uint64_t size = 0;
  ASSERT_EQ(Read(pieces, &size), 2);
  EXPECT_EQ(size, 1ULL << 33);
  EXPECT_EQ(pieces[0].length, 4096u);
  EXPECT_EQ(pieces[0].crc, 0x11111111u);
  EXPECT_EQ(pieces[1].length, 1ULL << 32);
  EXPECT_EQ(pieces[1].crc, 0x22222222u);
  // Made again, the older record is gone whole.
  ASSERT_TRUE(BeginResumeState(files_, &state, "A:\\BIG.BIN", block_, 5));
  EXPECT_EQ(Read(pieces, &size), 0);
  EndResumeState(files_, &state, true);
  EXPECT_FALSE(sim_.NameTaken("A:\\BIG.BIN.karv-partial.state"));
}

// The first entry flushes the folder (the record's and the output's new
// names), once: a record whose names a power cut may lose is let go.
TEST_F(ResumeStateTest, TheFirstEntryFlushesTheFolderOnce) {
  struct Seen {
    int calls;
    std::vector<std::string> kinds;  // the kind of each of its calls, failed one at a time
  };
  const auto record = [&](int place) {
    Seen seen{0, {}};
    for (int k = 0;; ++k) {
      ResumeState state;
      EXPECT_TRUE(BeginResumeState(files_, &state, "A:\\BIG.BIN", block_, 1ULL << 20));
      for (int p = 1; p < place; ++p) RecordPiece(files_, &state, output_, p, 4096, 1u);
      const int before = sim_.FileCalls();
      if (k != 0) sim_.FailCall(before + k);
      RecordPiece(files_, &state, output_, place, 4096, 2u);
      sim_.FailCall(0);
      if (k == 0) {
        seen.calls = sim_.FileCalls() - before;
        EXPECT_EQ(state.pieces, place);
      } else {
        seen.kinds.push_back(sim_.FailedCall());
        if (sim_.FailedCall() == "flush folder") {
          EXPECT_EQ(state.handle, 0) << "a record kept after its folder's flush failed";
        }
      }
      EndResumeState(files_, &state, true);
      if (k == seen.calls) return seen;
    }
  };
  const Seen first = record(1);
  EXPECT_EQ(std::count(first.kinds.begin(), first.kinds.end(), "flush folder"), 1);
  const Seen second = record(2);
  EXPECT_EQ(std::count(second.kinds.begin(), second.kinds.end(), "flush folder"), 0);
}

// The record goes once the output's name is on the disk: the folder is
// flushed before the record is removed.
TEST_F(ResumeStateTest, TheRecordGoesAfterTheFolderIsFlushed) {
  std::vector<std::string> kinds;  // each call of the end, failed one at a time
  for (int k = 1;; ++k) {
    ResumeState state;
    ASSERT_TRUE(BeginResumeState(files_, &state, "A:\\BIG.BIN", block_, 1ULL << 20));
    RecordPiece(files_, &state, output_, 1, 4096, 1u);
    const int before = sim_.FileCalls();
    sim_.FailCall(before + k);
    EndResumeState(files_, &state, true);
    sim_.FailCall(0);
    if (sim_.FileCalls() - before < k) break;
    kinds.push_back(sim_.FailedCall());
    files_.DeleteFile("A:\\BIG.BIN.karv-partial.state");
  }
  const auto flush = std::find(kinds.begin(), kinds.end(), "flush folder");
  ASSERT_NE(flush, kinds.end());
  EXPECT_NE(std::find(flush, kinds.end(), "delete"), kinds.end());
  EXPECT_FALSE(sim_.NameTaken("A:\\BIG.BIN.karv-partial.state"));
}

TEST_F(ResumeStateTest, ATornOrChangedRecordEndsWhereItIsWhole) {
  ResumeState state;
  ASSERT_TRUE(BeginResumeState(files_, &state, "A:\\BIG.BIN", block_, 9000));
  for (int n = 1; n <= 3; ++n) RecordPiece(files_, &state, output_, n, 3000, n);
  // Out of order: the record is let go, and keeps what it had.
  RecordPiece(files_, &state, output_, 5, 3000, 5);
  EXPECT_EQ(state.handle, 0);
  EndResumeState(files_, &state, false);
  const std::string whole = SimPlatform::ReadFile(Host());
  struct Row {
    const char* what;
    std::string bytes;
    int pieces;
  } rows[] = {
      {"whole", whole, 3},
      {"the last entry torn", whole.substr(0, whole.size() - 5), 2},
      {"an entry changed", whole.substr(0, whole.size() - 16) + std::string(16, '\x01'), 2},
      {"the block changed",
       [&] {
         std::string s = whole;
         s[100] ^= 1;
         return s;
       }(),
       0},
      {"the head torn", whole.substr(0, 500), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SimPlatform::WriteFile(Host(), row.bytes);
    RecordedPiece pieces[10] = {};
    uint64_t size = 0;
    EXPECT_EQ(Read(pieces, &size), row.pieces);
  }
}

// A set with recovery pieces: its record ("KVC2") holds the pieces by their
// places and the table, in the order written; neither kind of record is
// taken for the other.
TEST_F(ResumeStateTest, PlacedPiecesAndTheTableReadBack) {
  RecoveryTable table = RecoveryTable();
  table.recovery_count = 2;
  table.data_pieces = 3;
  table.number = 1;
  table.shard_length = 4096;
  const uint64_t lengths[] = {4096, 4096, 2125};
  for (int i = 0; i < 3; ++i) {
    table.lengths[i] = lengths[i];
    table.crcs[i] = 0x1000u + i;
  }
  ResumeState state;
  ASSERT_TRUE(BeginResumeState(files_, &state, "A:\\BIG.BIN", block_, 10317, true));
  RecordPlacedPiece(files_, &state, output_, PlacedPiece{1, false, 0, 4096, 0x1000u});
  RecordTable(files_, &state, table);
  RecordPlacedPiece(files_, &state, output_, PlacedPiece{3, true, 8192, 2125, 0x1002u});
  EXPECT_EQ(state.pieces, 3);
  // A plain set's entry does not go into it: the record is let go.
  RecordPiece(files_, &state, output_, 4, 1, 1u);
  EXPECT_EQ(state.handle, 0);
  EndResumeState(files_, &state, false);
  const auto record = std::make_unique<PlacedRecord>();
  ASSERT_TRUE(ReadPlacedRecord(files_, "A:\\BIG.BIN", record.get()));
  EXPECT_EQ(std::memcmp(record->block, block_, sizeof block_), 0);
  EXPECT_EQ(record->size, 10317u);
  ASSERT_EQ(record->pieces, 2);
  EXPECT_EQ(record->placed[0].number, 1);
  EXPECT_FALSE(record->placed[0].numbered_last);
  EXPECT_EQ(record->placed[0].at, 0u);
  EXPECT_EQ(record->placed[0].length, 4096u);
  EXPECT_EQ(record->placed[0].crc, 0x1000u);
  EXPECT_EQ(record->placed[1].number, 3);
  EXPECT_TRUE(record->placed[1].numbered_last);
  EXPECT_EQ(record->placed[1].at, 8192u);
  EXPECT_EQ(record->placed[1].length, 2125u);
  EXPECT_EQ(record->placed[1].crc, 0x1002u);
  ASSERT_TRUE(record->have_table);
  EXPECT_EQ(record->table.data_pieces, 3);
  EXPECT_EQ(record->table.lengths[2], 2125u);
  EXPECT_EQ(record->table.crcs[1], 0x1001u);
  // Not a plain set's record.
  RecordedPiece pieces[10] = {};
  uint64_t size = 0;
  EXPECT_EQ(Read(pieces, &size), 0);
  // Torn within its last entry, it ends before it; torn within the table,
  // the table and what follows are gone.
  const std::string whole = SimPlatform::ReadFile(Host());
  SimPlatform::WriteFile(Host(), whole.substr(0, whole.size() - 7));
  ASSERT_TRUE(ReadPlacedRecord(files_, "A:\\BIG.BIN", record.get()));
  EXPECT_EQ(record->pieces, 1);
  EXPECT_TRUE(record->have_table);
  const size_t head = 4 + 8 + kPieceHeaderSize + 4;
  const size_t first_entry = 8 + 28 + 4;
  SimPlatform::WriteFile(Host(), whole.substr(0, head + first_entry + 20));
  ASSERT_TRUE(ReadPlacedRecord(files_, "A:\\BIG.BIN", record.get()));
  EXPECT_EQ(record->pieces, 1);
  EXPECT_FALSE(record->have_table);
  // A plain set's record is not read as one of these.
  ASSERT_TRUE(BeginResumeState(files_, &state, "A:\\BIG.BIN", block_, 10317));
  RecordPiece(files_, &state, output_, 1, 4096, 1u);
  EndResumeState(files_, &state, false);
  EXPECT_FALSE(ReadPlacedRecord(files_, "A:\\BIG.BIN", record.get()));
  EXPECT_EQ(Read(pieces, &size), 1);
}

}  // namespace
}  // namespace karv
