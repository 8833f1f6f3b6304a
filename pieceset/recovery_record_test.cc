/*
 * Tests the recovery table's byte layout, limits and checksum, and the header block made for a
 * recovery piece from its set's block. Table and GroupsTable build valid tables for one group and
 * for several; Bytes writes a one-group table and Read reads bytes back from a heap copy. Refusal
 * tests damage such a good table, and call FixChecksum where the counts or lengths, not the
 * checksum, must cause the refusal. RecoveryHeaderTest adds a set block whose size and recovery
 * count agree with Table(8, 2).
 */
#include "pieceset/recovery_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pieceset/crc32.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"

namespace karv {
namespace {

// A table of k pieces of 1000 bytes and a last one of 10, N = n.
RecoveryTable Table(uint8_t k, uint8_t n, uint8_t number = 1) {
  // Value-initialisation zeroes the entries past k and leaves groups at 1 and group at 0, which
  // makes this a version 1 table.
  RecoveryTable t = RecoveryTable();
  t.recovery_count = n;
  t.data_pieces = k;
  t.number = number;
  // The shard must be as long as the longest piece. With k = 1 that is the 10-byte last piece, and
  // 1000 would be refused as kBadLengths.
  t.shard_length = k == 1 ? 10 : 1000;
  t.parity_crc = 0xA1B2C3D4u;
  for (size_t i = 0; i < k; ++i) {
    t.lengths[i] = i + 1 == k ? 10 : 1000;
    t.crcs[i] = 0x1000u + static_cast<uint32_t>(i);
  }
  return t;
}

// Written bytes in a buffer of exactly their size, so that a read past them
// is an address-sanitizer report.
std::vector<uint8_t> Bytes(const RecoveryTable& t) {
  uint8_t out[kRecoveryTableMaxBytes];
  // A refused table gives n = 0 and so an empty vector. The buffer suits one-group tables only: 24
  // + 254 × 12 = 3072 bytes.
  size_t n = WriteRecoveryTable(t, out);
  return std::vector<uint8_t>(out, out + n);
}

RecoveryStatus Read(const std::vector<uint8_t>& bytes, RecoveryTable* out) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  return ReadRecoveryTable(exact.get(), bytes.size(), out);
}

// Puts the right checksum on a table changed by hand.
void FixChecksum(std::vector<uint8_t>* b) {
  // The checksum is the last four bytes and covers all before them, so this has to run after the
  // last change to the table.
  SetLe32(b->data() + b->size() - 4, Crc32Update(0, b->data(), b->size() - 4));
}

TEST(RecoveryRecordTest, PieceNumbersLieAboveTheLastMark) {
  EXPECT_EQ(RecoveryPieceNumber(1), 1001);
  EXPECT_EQ(RecoveryPieceNumber(99), 1099);
  // 1100 (S00) and on belong to sets of several groups, up to 1693 (X93).
  const uint16_t none[] = {0, 1, 998, 999, 1000, 1694, 0xFFFF};
  // Indexes start at 1, so 1000 itself stands for no piece, and 1694 is one past the highest
  // index, 693.
  for (uint16_t n : none) EXPECT_EQ(RecoveryNumberOf(n), 0) << n;
  for (uint8_t n = 1; n <= kRecoveryCountMax; ++n)
    EXPECT_EQ(RecoveryNumberOf(RecoveryPieceNumber(n)), n);
  char suffix[4];
  RecoveryPieceSuffix(1, suffix);
  EXPECT_STREQ(suffix, "R01");
  RecoveryPieceSuffix(99, suffix);
  EXPECT_STREQ(suffix, "R99");
}

TEST(RecoveryRecordTest, ByteLayoutAtItsOffsets) {
  RecoveryTable t = Table(2, 3, 2);
  std::vector<uint8_t> b = Bytes(t);
  ASSERT_EQ(b.size(), 24u + 2 * 12);
  // In order: signature, version 1, N = 3, K = 2, number 2, shard length 1000 (0x3E8, low byte
  // first), parity CRC, then a length and CRC for each piece. The explicit 44 keeps the zero bytes
  // from ending the string; the checksum follows at 44.
  const std::string want(
      "KVR1\x01\x03\x02\x02"
      "\xE8\x03\x00\x00\x00\x00\x00\x00"
      "\xD4\xC3\xB2\xA1"
      "\xE8\x03\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00"
      "\x0A\x00\x00\x00\x00\x00\x00\x00\x01\x10\x00\x00",
      44);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 44), want);
  EXPECT_EQ(GetLe32(b.data() + 44), Crc32Update(0, b.data(), 44));
  EXPECT_EQ(RecoveryParityOffset(t), 1024u + 48);
  EXPECT_EQ(RecoveryPieceFileSize(t), 1024u + 48 + 1000);
}

TEST(RecoveryRecordTest, RoundTripKeepsEveryField) {
  const uint8_t shapes[][2] = {{1, 1}, {3, 1}, {8, 2}, {156, 99}, {254, 1}};
  for (const auto& shape : shapes) {
    RecoveryTable t = Table(shape[0], shape[1], shape[1]);
    // The cap itself must be accepted. Piece 1 is raised with it, because a shard longer than all
    // the pieces is refused.
    t.shard_length = kRecoveryShardMax;
    t.lengths[0] = kRecoveryShardMax;
    std::vector<uint8_t> b = Bytes(t);
    ASSERT_EQ(b.size(), RecoveryTableBytes(shape[0]));
    RecoveryTable got;
    ASSERT_EQ(Read(b, &got), RecoveryStatus::kOk) << int{shape[0]};
    EXPECT_EQ(got.recovery_count, t.recovery_count);
    EXPECT_EQ(got.data_pieces, t.data_pieces);
    EXPECT_EQ(got.number, t.number);
    EXPECT_EQ(got.shard_length, t.shard_length);
    EXPECT_EQ(got.parity_crc, t.parity_crc);
    for (size_t i = 0; i < t.data_pieces; ++i) {
      EXPECT_EQ(got.lengths[i], t.lengths[i]);
      EXPECT_EQ(got.crcs[i], t.crcs[i]);
    }
  }
  EXPECT_EQ(RecoveryTableBytes(254), kRecoveryTableMaxBytes);
  // More bytes than the table (the parity behind it) are fine.
  std::vector<uint8_t> b = Bytes(Table(3, 1));
  b.resize(b.size() + 100, 0xEE);
  RecoveryTable got;
  EXPECT_EQ(Read(b, &got), RecoveryStatus::kOk);
}

TEST(RecoveryRecordTest, EmptyFileGivesAShardOfNothing) {
  RecoveryTable t = Table(1, 1);
  // Zero still meets the rule that some piece is as long as the shard, so an empty file can have
  // recovery pieces.
  t.shard_length = 0;
  t.lengths[0] = 0;
  RecoveryTable got;
  ASSERT_EQ(Read(Bytes(t), &got), RecoveryStatus::kOk);
  EXPECT_EQ(got.shard_length, 0u);
}

struct CraftCase {
  const char* what;
  size_t at;  // table byte to set
  uint8_t value;
  RecoveryStatus status;
};

TEST(RecoveryRecordTest, CraftedCountsAreRefusedEvenWithTheRightChecksum) {
  // Base table: K = 8, N = 2, number 1.
  const CraftCase cases[] = {
      {"no recovery pieces", 5, 0, RecoveryStatus::kBadCounts},
      {"100 recovery pieces", 5, 100, RecoveryStatus::kBadCounts},
      {"no data pieces", 6, 0, RecoveryStatus::kBadCounts},
      {"number 0", 7, 0, RecoveryStatus::kBadCounts},
      {"number above N", 7, 3, RecoveryStatus::kBadCounts},
      {"version 3", 4, 3, RecoveryStatus::kNotTable},
      // Version 2 is the table of several groups: these bytes are not one.
      {"version 2", 4, 2, RecoveryStatus::kBadCounts},
      {"signature", 0, 'X', RecoveryStatus::kNotTable},
      {"shard shorter than a piece", 8, 0xE7, RecoveryStatus::kBadLengths},
      {"shard longer than every piece", 8, 0xE9, RecoveryStatus::kBadLengths},
      {"shard above the cap", 12, 0x01, RecoveryStatus::kBadLengths},
      {"shard of 2^64 - 1000", 15, 0xFF, RecoveryStatus::kBadLengths},
      {"a piece longer than the shard", 20 + 12 * 3 + 1, 0x04, RecoveryStatus::kBadLengths},
      {"a piece of 2^56 bytes", 20 + 12 * 7 + 7, 0x01, RecoveryStatus::kBadLengths},
  };
  // Bytes 5, 6 and 7 hold N, K and the number, 8 to 15 the shard length, and entry i starts at 20
  // + 12 × i. The shard length 1000 is 0x3E8, so 0xE7 at byte 8 makes it 999 and 0xE9 makes it
  // 1001, while 1 at byte 12 adds 2^32. Setting 4 in the second byte of piece 4's length gives
  // 0x4E8 = 1256, above the shard.
  for (const CraftCase& c : cases) {
    std::vector<uint8_t> b = Bytes(Table(8, 2));
    b[c.at] = c.value;
    FixChecksum(&b);
    RecoveryTable got;
    EXPECT_EQ(Read(b, &got), c.status) << c.what;
  }
  // K + N above 255, whichever way.
  const uint8_t too_many[][2] = {{254, 2}, {157, 99}, {255, 1}};
  // Each pair adds up to 256. The buffer keeps its 120 bytes and its old checksum, so kBadCounts
  // also shows that the counts are judged before the table's size and checksum.
  for (const auto& kn : too_many) {
    std::vector<uint8_t> b = Bytes(Table(8, 2));
    b[5] = kn[1];
    b[6] = kn[0];
    RecoveryTable got;
    EXPECT_EQ(Read(b, &got), RecoveryStatus::kBadCounts) << int{kn[0]} << "+" << int{kn[1]};
  }
}

TEST(RecoveryRecordTest, AnyDamagedByteOrShortReadIsRefused) {
  const std::vector<uint8_t> good = Bytes(Table(5, 3, 3));
  RecoveryTable got;
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> b = good;
    b[at] ^= 0x40;
    // Which status comes back depends on the byte hit, so only kOk is ruled out. No limit applies
    // to the parity CRC, for one; there the checksum has to catch the change.
    EXPECT_NE(Read(b, &got), RecoveryStatus::kOk) << "byte " << at;
  }
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> b(good.begin(), good.begin() + n);
    EXPECT_EQ(Read(b, &got), RecoveryStatus::kShort) << n;
  }
  std::vector<uint8_t> b = good;
  // This byte belongs to the stored checksum, so all the other fields still pass and the status
  // must be exactly kBadChecksum.
  b[b.size() - 1] ^= 1;
  EXPECT_EQ(Read(b, &got), RecoveryStatus::kBadChecksum);
}

TEST(RecoveryRecordTest, WriterRefusesWhatTheReaderWould) {
  RecoveryTable bad[] = {Table(8, 2), Table(8, 2), Table(8, 2), Table(8, 2), Table(8, 2)};
  bad[0].recovery_count = 0;
  bad[1].number = 3;
  bad[2].lengths[4] = 1001;
  bad[3].shard_length = kRecoveryShardMax + 1024;
  // 254 + 2 is 256 shards, one more than a single group can hold.
  bad[4].data_pieces = 254;
  for (const RecoveryTable& t : bad) {
    uint8_t out[kRecoveryTableMaxBytes];
    // The fill pattern shows that the writer checks the whole table before it stores its first
    // byte.
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(WriteRecoveryTable(t, out), 0u);
    for (uint8_t byte : out) ASSERT_EQ(byte, 0x5A);
  }
}

class RecoveryHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadStubTemplate(set_);
    SetHeaderAttributes(set_, 0x20);
    // 7010 is what the lengths of Table(8, 2) add up to, 7 × 1000 + 10; CheckRecoveryHeader
    // compares the two.
    SetHeaderSize(set_, 7010);
    SetHeaderName(set_, "HOLIDA~1.MP4");
    SetHeaderPieceNumber(set_, 3);
    ExtensionRecord r;
    ASSERT_EQ(BuildExtensionRecord(7010, 0x12345678u, "holiday video.mp4", &r), 0);
    // The count has to be set before the record is written into the block; it must equal the
    // table's N for the header check to pass.
    r.recovery_count = 2;
    WriteExtensionRecord(set_, r);
  }
  uint8_t set_[kPieceHeaderSize];
};

TEST_F(RecoveryHeaderTest, RecoveryPieceCarriesTheSetsIdentity) {
  RecoveryTable t = Table(8, 2, 2);  // 7 × 1000 + 10 bytes
  uint8_t block[kPieceHeaderSize];
  MakeRecoveryHeader(set_, t, block);
  EXPECT_EQ(GetHeaderPieceNumber(block), 1002);
  // The bytes on both sides of the two-byte piece number must be the set's own. The extension
  // record may differ, so it is read and compared by field below.
  EXPECT_EQ(std::memcmp(block, set_, kHeaderPieceNumberOffset), 0);
  EXPECT_EQ(std::memcmp(block + kHeaderPieceNumberOffset + 2, set_ + kHeaderPieceNumberOffset + 2,
                        kExtensionOffset - kHeaderPieceNumberOffset - 2),
            0);
  ExtensionRecord r;
  ASSERT_TRUE(ReadExtensionRecord(block, &r));
  EXPECT_EQ(r.recovery_count, 2);
  EXPECT_EQ(r.flags & kExtensionHasDataCrc, 0);
  EXPECT_STREQ(r.name, "holiday video.mp4");
  EXPECT_EQ(GetHeaderSize64(block), 7010u);
  EXPECT_EQ(CheckRecoveryHeader(block, t), RecoveryStatus::kOk);
}

TEST_F(RecoveryHeaderTest, HeaderThatDoesNotFitTheTableIsRefused) {
  RecoveryTable t = Table(8, 2, 1);
  uint8_t block[kPieceHeaderSize];
  MakeRecoveryHeader(set_, t, block);
  ASSERT_EQ(CheckRecoveryHeader(block, t), RecoveryStatus::kOk);

  RecoveryTable other = t;
  other.number = 2;  // the header of R01 with the table of R02
  EXPECT_EQ(CheckRecoveryHeader(block, other), RecoveryStatus::kOtherHeader);
  other = t;
  other.lengths[0] = 999;  // the lengths no longer add up to the size
  EXPECT_EQ(CheckRecoveryHeader(block, other), RecoveryStatus::kOtherHeader);
  other = t;
  // In group 0 the index equals the number whatever N is, so the piece number still fits and the
  // record's count of 2 is what disagrees.
  other.recovery_count = 3;
  EXPECT_EQ(CheckRecoveryHeader(block, other), RecoveryStatus::kOtherHeader);
  // A data piece's header.
  EXPECT_EQ(CheckRecoveryHeader(set_, t), RecoveryStatus::kOtherHeader);
  // No record.
  ClearExtensionRecord(block);
  // The piece number and the size at 0x086 still fit here; the missing record alone is enough for
  // a refusal.
  EXPECT_EQ(CheckRecoveryHeader(block, t), RecoveryStatus::kOtherHeader);
}

// A table of a set of several groups: k pieces of 100 bytes, the last 7.
RecoveryTable GroupsTable(int k, uint8_t n, uint8_t group, uint8_t number) {
  // Table takes its piece count as a uint8_t, too narrow for 999, so this starts from one piece
  // and then replaces the count, shard length and entries.
  RecoveryTable t = Table(1, n, number);
  t.data_pieces = static_cast<uint16_t>(k);
  t.groups = static_cast<uint8_t>(RecoveryGroupsFor(k, n));
  t.group = group;
  t.shard_length = 100;
  for (int i = 0; i < k; ++i) {
    t.lengths[i] = i + 1 == k ? 7 : 100;
    t.crcs[i] = 0x2000u + static_cast<uint32_t>(i);
  }
  return t;
}

TEST(RecoveryRecordTest, NamesAndNumbersRunOnAcrossGroups) {
  struct Case {
    int index;
    const char* suffix;
  } cases[] = {{1, "R01"}, {99, "R99"}, {100, "S00"}, {101, "S01"}, {250, "T50"}, {693, "X93"}};
  // The letter moves on by one per hundred, not per group: 250 is R + 2 = T with 50 left over, and
  // 693 is R + 6 = X with 93.
  for (const Case& c : cases) {
    char suffix[4];
    RecoveryPieceSuffix(c.index, suffix);
    EXPECT_STREQ(suffix, c.suffix) << c.index;
    EXPECT_EQ(RecoveryNumberOf(RecoveryPieceNumber(c.index)), c.index);
  }
  EXPECT_EQ(RecoveryPieceNumber(693), 1693);
}

TEST(RecoveryRecordTest, TableOfSeveralGroupsHasVersion2AndEveryPiece) {
  // 999 pieces with N = 2: 4 groups; recovery piece 2 of group 3 (index 6).
  RecoveryTable t = GroupsTable(999, 2, 2, 2);
  ASSERT_EQ(t.groups, 4);
  // The index counts through the earlier groups first: 2 groups × 2 recovery pieces + number 2 =
  // 6.
  EXPECT_EQ(RecoveryIndexOf(t), 6);
  std::vector<uint8_t> out(kRecoveryTableBufferBytes);
  const size_t n = WriteRecoveryTable(t, out.data());
  ASSERT_EQ(n, 28u + 999 * 12);
  EXPECT_EQ(RecoveryTableBytes(999, 4), n);
  EXPECT_EQ(RecoveryTableBytes(kRecoverySetPiecesMax, 7), kRecoveryTableBufferBytes);
  // Version 2 puts G = 4 at byte 6, the group at 7, the number at 8, a zero byte at 9 and K = 999
  // (0x3E7) at 10 and 11. The group is stored counting from 1, so group 2 in memory is 3 here.
  const std::string want(
      "KVR1\x02\x02\x04\x03\x02\x00\xE7\x03"
      "\x64\x00\x00\x00\x00\x00\x00\x00"
      "\xD4\xC3\xB2\xA1"
      "\x64\x00\x00\x00\x00\x00\x00\x00\x00\x20\x00\x00",
      36);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 36), want);
  EXPECT_EQ(GetLe32(out.data() + n - 4), Crc32Update(0, out.data(), n - 4));
  out.resize(n);
  RecoveryTable got;
  ASSERT_EQ(Read(out, &got), RecoveryStatus::kOk);
  EXPECT_EQ(got.data_pieces, 999);
  EXPECT_EQ(got.groups, 4);
  EXPECT_EQ(got.group, 2);
  EXPECT_EQ(got.number, 2);
  EXPECT_EQ(got.lengths[998], 7u);
  EXPECT_EQ(got.crcs[500], 0x2000u + 500);
  EXPECT_EQ(RecoveryParityOffset(got), 1024u + n);
  // Cut anywhere, it is short; never read past what is there.
  for (size_t cut : {size_t{0}, size_t{8}, size_t{11}, size_t{40}, n - 1}) {
    // A cut at 11 splits the 16-bit K, one at 40 has the fixed fields but not the 999 entries, and
    // n - 1 loses one checksum byte.
    std::vector<uint8_t> part(out.begin(), out.begin() + static_cast<long>(cut));
    EXPECT_EQ(Read(part, &got), RecoveryStatus::kShort) << cut;
  }
}

TEST(RecoveryRecordTest, TableOfSeveralGroupsWithCountsNotItsOwnIsRefused) {
  const RecoveryTable good = GroupsTable(300, 2, 1, 1);
  std::vector<uint8_t> b(kRecoveryTableBufferBytes);
  // The writer returns 0 for a refused table; the assertion below then stops the test before the
  // loop indexes an empty vector.
  b.resize(WriteRecoveryTable(good, b.data()));
  ASSERT_FALSE(b.empty());
  // groups, group, number, the spare byte, and a version 1 table of 300.
  const struct {
    size_t at;
    uint8_t value;
  } changes[] = {{6, 3}, {6, 1}, {7, 0}, {7, 3}, {8, 0}, {8, 3}, {9, 1}, {4, 1}};
  // The good table has G = 2 and stores its group as 2, so 0 and 3 at byte 7 lie just outside the
  // range 1 to 2. Byte 8 is tried the same way around N = 2.
  for (const auto& c : changes) {
    std::vector<uint8_t> bad = b;
    bad[c.at] = c.value;
    FixChecksum(&bad);
    RecoveryTable got;
    EXPECT_NE(Read(bad, &got), RecoveryStatus::kOk) << c.at << " " << int{c.value};
  }
  // The writer refuses what the reader would: G not K's.
  RecoveryTable wrong = good;
  wrong.groups = 1;
  uint8_t small[kRecoveryTableBufferBytes];
  EXPECT_EQ(WriteRecoveryTable(wrong, small), 0u);
  wrong = good;
  // Groups count from 0 in memory, so with G = 2 the highest is 1.
  wrong.group = 2;
  EXPECT_EQ(WriteRecoveryTable(wrong, small), 0u);
}

TEST_F(RecoveryHeaderTest, HeaderOfALaterGroupCarriesItsIndex) {
  RecoveryTable t = GroupsTable(300, 2, 1, 2);
  uint64_t size = 0;
  for (int i = 0; i < 300; ++i) size += t.lengths[i];
  uint8_t set[kPieceHeaderSize];
  std::memcpy(set, set_, sizeof set);
  // The lengths add up to 299 × 100 + 7 = 29907, not the fixture's 7010, so the copied block needs
  // its own size before the header check can pass.
  SetHeaderSize(set, static_cast<uint32_t>(size));
  uint8_t block[kPieceHeaderSize];
  MakeRecoveryHeader(set, t, block);
  EXPECT_EQ(GetHeaderPieceNumber(block), 1004);
  EXPECT_EQ(CheckRecoveryHeader(block, t), RecoveryStatus::kOk);
  RecoveryTable other = t;
  // The same number in group 0 has index 2, piece number 1002, while the block carries 1004 (1 × 2
  // + 2 = 4).
  other.group = 0;
  EXPECT_EQ(CheckRecoveryHeader(block, other), RecoveryStatus::kOtherHeader);
}

}  // namespace
}  // namespace karv
