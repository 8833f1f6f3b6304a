#include "pieceset/extension_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pieceset/crc32_test_support.h"
#include "pieceset/piece_header.h"
#include "pieceset/place_record.h"
#include "platform/sjis_text.h"

namespace karv {
namespace {

// Whether a short name is one DOS reads as it stands: its Shift JIS
// characters (a first byte with its second, never 0x5C; or a half-width
// katakana) are whole, no ASCII letter outside them is lower case, and with
// each such character taken as a letter it needs no record.
bool DosReads(const char* name) {
  std::string folded;
  for (const char* p = name; *p != '\0';) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const size_t w = SjisCharBytes(p);
    if (w == 2 && p[1] == '\\') return false;
    if (w == 1 && c >= 0x80 && !(c >= 0xA1 && c <= 0xDF)) return false;
    if (c >= 'a' && c <= 'z') return false;
    folded += c >= 0x80 ? 'X' : static_cast<char>(c);
    p += w;
  }
  return !NameNeedsRecord(folded.c_str());
}

class ExtensionRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadStubTemplate(block_);
    // A low half of 1 shows whether the record's high half was added: the size reads as 1 without
    // a record and as 0x100000001 with a high half of 1.
    SetHeaderSize(block_, 0x00000001u);
  }
  void Write(uint64_t size, uint32_t crc, const char* name) {
    ExtensionRecord r;
    ASSERT_EQ(BuildExtensionRecord(size, crc, name, &r), 0);
    WriteExtensionRecord(block_, r);
  }
  uint8_t block_[kPieceHeaderSize];
};

TEST(Crc32Test, KnownVectors) {
  EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0, "", 0), 0u);
  EXPECT_EQ(Crc32Update(0, "a", 1), 0xE8B7BE43u);
  const char* fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(Crc32Update(0, fox, std::strlen(fox)), 0x414FA339u);
  std::vector<uint8_t> zeros(4096, 0);
  EXPECT_EQ(Crc32Update(0, zeros.data(), 32), 0x190A55ADu);
}

TEST(Crc32Test, PartsGiveTheSameAsTheWhole) {
  std::vector<uint8_t> data(10007);
  // A fixed pattern; the shifted term keeps it from simply repeating every 256 bytes.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 5));
  const uint32_t whole = Crc32Update(0, data.data(), data.size());
  // Every split, including odd ones that misalign the 8-byte steps.
  for (size_t cut :
       {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{4096}, size_t{10006}}) {
    uint32_t crc = Crc32Update(0, data.data(), cut);
    crc = Crc32Update(crc, data.data() + cut, data.size() - cut);
    EXPECT_EQ(crc, whole) << "cut at " << cut;
  }
  // Ties the whole sum to the reference, as equal parts and whole could still share one error.
  EXPECT_EQ(ReferenceCrc32(0, data.data(), data.size()), whole);
}

TEST_F(ExtensionRecordTest, RoundTripKeepsEveryField) {
  // The list below runs from no name to this one of the full 180 bytes, which fills the area to
  // its end, and includes a name in UTF-8.
  const std::string name(kExtensionNameMax, 'n');
  for (const std::string& n :
       {std::string(), std::string("holiday video 2026.mp4"), name,
        std::string(
            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D.txt")}) {
    // Only the bits above 32 go into the record: 0x123456789AB leaves 0x123.
    Write(0x123456789ABull, 0xDEADBEEFu, n.c_str());
    ExtensionRecord got;
    ASSERT_TRUE(ReadExtensionRecord(block_, &got)) << n;
    EXPECT_EQ(got.size_high, 0x123u);
    EXPECT_EQ(got.data_crc, 0xDEADBEEFu);
    EXPECT_EQ(got.flags, kExtensionHasDataCrc);
    EXPECT_EQ(got.name_length, n.size());
    EXPECT_EQ(std::string(got.name), n);
  }
}

TEST_F(ExtensionRecordTest, ByteLayoutAtItsOffsets) {
  uint8_t before[kPieceHeaderSize];
  std::memcpy(before, block_, sizeof before);
  Write(0x500000007ull, 0x11223344u, "ab");
  // The length byte is 0x16, 22 = 20 fixed bytes + 2 of name; the numbers are little-endian. The
  // literal is split because "\x02ab" would be read as one long hex escape, and the explicit 18 is
  // needed because of the zero bytes inside.
  const std::string want(
      "KVX1\x01\x16\x01\x05\x00\x00\x00\x44\x33\x22\x11\x02"
      "ab",
      18);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block_) + 0x338, 18), want);
  // With a two-byte name the checksum starts at 16 + 2 = 18 and covers the 18 bytes before it.
  EXPECT_EQ(GetLe32(block_ + 0x338 + 18), Crc32Update(0, block_ + 0x338, 18));
  for (size_t i = 0x338 + 22; i < kPieceHeaderSize; ++i) EXPECT_EQ(block_[i], 0) << i;
  // The stub image and the metadata stay as they were.
  EXPECT_EQ(std::memcmp(block_, before, 0x338), 0);
}

TEST_F(ExtensionRecordTest, LongestNameFitsAndOneMoreIsRefused) {
  EXPECT_EQ(kExtensionNameMax, 180u);
  ExtensionRecord r;
  EXPECT_EQ(BuildExtensionRecord(0, 0, std::string(180, 'x').c_str(), &r), 0);
  // The second call refills r, so the name length of 0 below shows that a refused name is not kept
  // in part.
  EXPECT_EQ(BuildExtensionRecord(0, 0, std::string(181, 'x').c_str(), &r), 1);
  EXPECT_EQ(r.name_length, 0);
}

TEST_F(ExtensionRecordTest, AnyDamageMakesTheRecordAbsent) {
  Write(0x100000000ull, 0xCAFEF00Du, "a long name of twenty");
  uint8_t good[kPieceHeaderSize];
  std::memcpy(good, block_, sizeof good);
  // Read from the record itself, so that the offsets counted back from its end hit the last name
  // byte and both ends of the checksum.
  const size_t length = good[0x338 + 5];
  // One offset in each part of the record: signature, version, length,
  // flags, size high, data CRC, name length, name, checksum.
  for (size_t at :
       {size_t{0}, size_t{3}, size_t{4}, size_t{5}, size_t{6}, size_t{7}, size_t{10}, size_t{11},
        size_t{14}, size_t{15}, size_t{16}, length - 5, length - 4, length - 1}) {
    std::memcpy(block_, good, sizeof good);
    // Flips one bit in a fresh copy. In the signature, version and lengths the field tests catch
    // it; elsewhere the checksum does.
    block_[0x338 + at] ^= 0x20;
    ExtensionRecord got;
    EXPECT_FALSE(ReadExtensionRecord(block_, &got)) << "byte " << at;
    EXPECT_EQ(GetHeaderSize64(block_), 1u) << "byte " << at;
  }
  ExtensionRecord got;
  EXPECT_TRUE(ReadExtensionRecord(good, &got));
  EXPECT_EQ(GetHeaderSize64(good), 0x100000001ull);
}

TEST_F(ExtensionRecordTest, LengthBeyondTheAreaOrNulInNameIsAbsent) {
  // A checksum that matches does not save a record of impossible shape.
  uint8_t* r = block_ + 0x338;
  std::memcpy(r, "KVX1\x01", 5);
  // 201 agrees with the name length, 20 + 181, but is one more than the area's 200 bytes. A
  // checksum looked up there would end one byte past the block.
  r[5] = 201;
  r[15] = 181;
  ExtensionRecord got;
  EXPECT_FALSE(ReadExtensionRecord(block_, &got));
  ClearExtensionRecord(block_);
  std::memcpy(r, "KVX1\x01", 5);
  // 20 + 3, a consistent length, so that the NUL is the one thing wrong; the checksum then belongs
  // at 19.
  r[5] = 23;
  r[15] = 3;
  std::memcpy(r + 16, "a\0b", 3);
  SetLe32(r + 19, Crc32Update(0, r, 19));
  EXPECT_FALSE(ReadExtensionRecord(block_, &got));
  // The same record with the NUL replaced and the sum renewed is accepted, which shows that the
  // NUL was the reason.
  r[17] = 'x';
  SetLe32(r + 19, Crc32Update(0, r, 19));
  EXPECT_TRUE(ReadExtensionRecord(block_, &got));
  EXPECT_STREQ(got.name, "axb");
}

TEST_F(ExtensionRecordTest, TemplateAndClearedBlocksHaveNoRecord) {
  ExtensionRecord got;
  EXPECT_FALSE(ReadExtensionRecord(block_, &got));
  Write(0, 1, "x");
  ClearExtensionRecord(block_);
  EXPECT_FALSE(ReadExtensionRecord(block_, &got));
  // The whole area has to be zero, not just enough of it to spoil the signature.
  for (size_t i = 0x338; i < kPieceHeaderSize; ++i) EXPECT_EQ(block_[i], 0);
}

TEST_F(ExtensionRecordTest, SetDataCrcKeepsTheRestValid) {
  // Without a record there is nothing to update, and none is created.
  EXPECT_FALSE(SetExtensionDataCrc(block_, 5));
  Write(0x200000000ull, 0, "some long file name.bin");
  ASSERT_TRUE(SetExtensionDataCrc(block_, 0x01020304u));
  ExtensionRecord got;
  ASSERT_TRUE(ReadExtensionRecord(block_, &got));
  EXPECT_EQ(got.data_crc, 0x01020304u);
  EXPECT_EQ(got.size_high, 2u);
  EXPECT_STREQ(got.name, "some long file name.bin");
}

TEST_F(ExtensionRecordTest, RecoveryCountRidesInTheFlagsHighBits) {
  // Without recovery pieces the bytes are those sets have always had.
  Write(0x300000000ull, 0x55667788u, "long enough name.bin");
  // Kept as the yardstick for the byte comparison in the loop below.
  uint8_t plain[kPieceHeaderSize];
  std::memcpy(plain, block_, sizeof plain);
  EXPECT_EQ(block_[0x338 + 6], 0x01);
  ExtensionRecord got;
  ASSERT_TRUE(ReadExtensionRecord(block_, &got));
  EXPECT_EQ(got.recovery_count, 0);

  for (uint8_t count : {uint8_t{1}, uint8_t{7}, kRecoveryCountMax}) {
    ExtensionRecord r;
    ASSERT_EQ(BuildExtensionRecord(0x300000000ull, 0x55667788u, "long enough name.bin", &r), 0);
    EXPECT_EQ(r.recovery_count, 0);
    r.recovery_count = count;
    WriteExtensionRecord(block_, r);
    // The largest count, 99, gives 1 | 198 = 199, still within the one byte.
    EXPECT_EQ(block_[0x338 + 6], 0x01 | (count << 1)) << int{count};
    ASSERT_TRUE(ReadExtensionRecord(block_, &got));
    EXPECT_EQ(got.recovery_count, count);
    EXPECT_EQ(got.flags, kExtensionHasDataCrc);
    EXPECT_EQ(got.data_crc, 0x55667788u);
    EXPECT_STREQ(got.name, "long enough name.bin");
    // Only the flags byte and the checksum differ from the plain record.
    for (size_t i = 0; i < kPieceHeaderSize; ++i) {
      // The name has 20 bytes, so the record is 40 long and its checksum lies at 36 to 39.
      if (i == 0x338 + 6 || (i >= 0x338 + 36 && i < 0x338 + 40)) continue;
      ASSERT_EQ(block_[i], plain[i]) << i;
    }
    // Setting the data CRC later keeps the count.
    ASSERT_TRUE(SetExtensionDataCrc(block_, 9));
    ASSERT_TRUE(ReadExtensionRecord(block_, &got));
    EXPECT_EQ(got.recovery_count, count);
  }
}

// Counting recovery pieces in a divided piece's record later (--add-recovery)
// changes the count and the checksum only: the stamp and place records stay.
TEST_F(ExtensionRecordTest, SettingTheRecoveryCountKeepsTheRecordsAfterIt) {
  Write(5, 0x11223344u, "a name long enough.bin");
  ASSERT_TRUE(WriteStampRecord(block_, StampRecord{0640, 1700000000, 5}));
  ASSERT_TRUE(WritePlaceRecord(block_, BuildPlaceRecord(123456)));
  uint8_t before[kPieceHeaderSize];
  std::memcpy(before, block_, sizeof before);
  ASSERT_TRUE(SetExtensionRecoveryCount(block_, 7));
  ExtensionRecord got;
  ASSERT_TRUE(ReadExtensionRecord(block_, &got));
  EXPECT_EQ(got.recovery_count, 7);
  EXPECT_EQ(got.data_crc, 0x11223344u);
  StampRecord stamp;
  ASSERT_TRUE(ReadStampRecord(block_, &stamp));
  EXPECT_EQ(stamp.mode, 0640u);
  PlaceRecord place;
  ASSERT_TRUE(ReadPlaceRecord(block_, &place));
  EXPECT_EQ(place.data_offset, 123456u);
  const size_t checksum = 0x338 + got.name_length + 16;
  for (size_t i = 0; i < kPieceHeaderSize; ++i) {
    if (i == 0x338 + 6 || (i >= checksum && i < checksum + 4)) continue;
    ASSERT_EQ(block_[i], before[i]) << i;
  }
  EXPECT_FALSE(SetExtensionRecoveryCount(block_, kRecoveryCountMax + 1));
  ClearExtensionRecord(block_);
  EXPECT_FALSE(SetExtensionRecoveryCount(block_, 1));
}

TEST_F(ExtensionRecordTest, RecoveryCountAboveTheMostReadsAsNone) {
  Write(5, 1, "x");
  uint8_t* r = block_ + 0x338;
  // The first count above the limit and the largest that seven bits can hold.
  for (int count : {100, 127}) {
    r[6] = static_cast<uint8_t>(0x01 | (count << 1));
    // Renewed so that the record is valid and only its count is in question. With a name of one
    // byte the checksum sits at 17.
    SetLe32(r + 17, Crc32Update(0, r, 17));
    ExtensionRecord got;
    ASSERT_TRUE(ReadExtensionRecord(block_, &got)) << count;
    EXPECT_EQ(got.recovery_count, 0) << count;
    EXPECT_EQ(got.flags, kExtensionHasDataCrc);
    EXPECT_STREQ(got.name, "x");
  }
  // Nor is it written.
  ExtensionRecord rec;
  ASSERT_EQ(BuildExtensionRecord(5, 1, "x", &rec), 0);
  rec.recovery_count = 100;
  WriteExtensionRecord(block_, rec);
  // The writer drops the count and leaves the data-CRC flag alone.
  EXPECT_EQ(r[6], 0x01);
}

TEST_F(ExtensionRecordTest, DividedFileNameComesFromTheRecordOrTheField) {
  // The field holds the alias throughout, so each fallback below can be told from the long name.
  SetHeaderName(block_, "HOLIDA~1.MP4");
  char name[kExtensionNameMax + 1];
  EXPECT_EQ(GetDividedFileName(block_, name), 12u);
  EXPECT_STREQ(name, "HOLIDA~1.MP4");
  Write(5, 0, "holiday video 2026.mp4");
  EXPECT_EQ(GetDividedFileName(block_, name), 22u);
  EXPECT_STREQ(name, "holiday video 2026.mp4");
  Write(5, 0, "");  // a record without a long name
  GetDividedFileName(block_, name);
  EXPECT_STREQ(name, "HOLIDA~1.MP4");
  Write(5, 0, "holiday video 2026.mp4");
  block_[0x3FF - 1] = 0;  // outside the record: still valid
  // 0x348 is 0x338 + 16, the first byte of the name, so the checksum no longer matches and the
  // field's name is used.
  block_[0x348] ^= 1;     // inside: absent
  GetDividedFileName(block_, name);
  EXPECT_STREQ(name, "HOLIDA~1.MP4");
}

struct ShortNameCase {
  const char* long_name;
  const char* short_name;
};

TEST(ShortDosNameTest, Table) {
  const ShortNameCase cases[] = {
      {"holiday video 2026.mp4", "HOLIDA~1.MP4"},
      {"a b.txt", "AB~1.TXT"},
      {"c++ notes.txt", "C__NOT~1.TXT"},
      {"[draft] plan.doc", "_DRAFT~1.DOC"},
      {"x+y=z.c", "X_Y_Z~1.C"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"verylongname", "VERYLO~1"},
      {"name.jpeg", "NAME~1.JPE"},
      {".bashrc", "BASHRC~1"},
      {"..profile.d", "PROFIL~1.D"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\x93\xFA\x96{\x8C\xEA.TXT"},
      {"caf\xC3\xA9 menu.pdf", "CAF_ME~1.PDF"},
      {"+", "_~1"},
      {" ", "_~1"},
      {"...", "_~1"},
      {"a.", "A~1"},
      {"con.txt", "CON~1.TXT"},
      {"Lpt1", "LPT1~1"},
      {"Readme.txt", "README.TXT"},
      {"name.t t", "NAME~1.TT"},
      {"\x80\x80x.bin", "__X~1.BIN"},
  };
  for (const ShortNameCase& c : cases) {
    char out[13];
    std::memset(out, 'Z', sizeof out);
    MakeShortDosName(c.long_name, out);
    EXPECT_STREQ(out, c.short_name) << c.long_name;
    EXPECT_TRUE(DosReads(out)) << out;
  }
}

// Japanese names: Shift JIS characters stay whole in the 8.3 bytes, UTF-8
// ones are converted, and only what Shift JIS cannot hold becomes "_".
TEST(ShortDosNameTest, JapaneseNames) {
  const ShortNameCase cases[] = {
      // The same name in Shift JIS and in UTF-8; a trail byte keeps its case.
      {"\x83\x65\x83\x58\x83\x67.dat", "\x83\x65\x83\x58\x83\x67.DAT"},
      {"テスト.dat", "\x83\x65\x83\x58\x83\x67.DAT"},
      {"日本語", "\x93\xFA\x96{\x8C\xEA"},
      {"ａ.txt", "\x82\x81.TXT"},  // a full-width letter is not upper-cased
      // Mixed with ASCII.
      {"aテスト.txt", "A\x83\x65\x83\x58\x83\x67.TXT"},
      {"report テスト.txt", "REPORT~1.TXT"},
      {"テ st.txt", "\x83\x65ST~1.TXT"},
      // Eight bytes of base, three of extension, never a pair cut.
      {"テストデ.txt", "\x83\x65\x83\x58\x83\x67\x83\x66.TXT"},
      {"テストデー.txt", "\x83\x65\x83\x58\x83\x67~1.TXT"},
      {"abcテスト.txt", "ABC\x83\x65~1.TXT"},  // 9 bytes; 6 whole are 5
      {"abcdefgテ", "ABCDEF~1"},               // the pair at bytes 8-9 is dropped
      {"a.xテ", "A.X\x83\x65"},
      {"a.xyテ", "A~1.XY"},  // the pair at bytes 11-12 is dropped
      {"a.テスト", "A~1.\x83\x65"},
      {"\x83\x65\x83\x58\x83\x67\x83\x66\x81\x5B.\x83\x65\x83\x58",
       "\x83\x65\x83\x58\x83\x67~1.\x83\x65"},
      // Half-width katakana: single bytes, in Shift JIS and from UTF-8.
      {"\xB1\xB2\xB3.txt", "\xB1\xB2\xB3.TXT"},
      {"ｱｲｳ.txt", "\xB1\xB2\xB3.TXT"},
      {"ｱｲｳｴｵｶｷｸｹ", "\xB1\xB2\xB3\xB4\xB5\xB6~1"},
      {"\xDF\xA1\x83\x65.\xB1", "\xDF\xA1\x83\x65.\xB1"},
      // Not valid Shift JIS: a lone first byte, bytes no character has.
      {"\x83.txt", "_~1.TXT"},
      {"\x83\x7Fz.bin", "__Z~1.BIN"},
      {"\x80\xA0\xFD\xFE\xFF.bin", "_____~1.BIN"},
      {"a\x83", "A_~1"},
      // What Shift JIS cannot hold: today's "_".
      {"café.txt", "CAF_~1.TXT"},
      {"テ\xF0\x9F\x98\x80.txt", "\x83\x65_~1.TXT"},
      {"¥100.txt", "_100~1.TXT"},  // not 0x5C: DOS would read a folder
      // A trail byte of 0x5C (so, hyou) would read as a folder separator.
      {"ソフト.txt", "_\x83\x74\x83\x67~1.TXT"},
      {"\x83\x5C.txt", "_~1.TXT"},
      // Bytes that are UTF-8 as a whole are read as UTF-8.
      {"\xC3\xA9.txt", "_~1.TXT"},
  };
  for (const ShortNameCase& c : cases) {
    char out[13];
    std::memset(out, 'Z', sizeof out);
    MakeShortDosName(c.long_name, out);
    EXPECT_STREQ(out, c.short_name) << c.long_name;
    EXPECT_TRUE(DosReads(out)) << out;
  }
}

TEST(ShortDosNameTest, HeaderFieldOfJapaneseNames) {
  char field[kHeaderNameSize];
  // The record keeps the host's bytes; the field gets the DOS name.
  EXPECT_TRUE(NameNeedsRecord("テスト.dat"));
  HeaderFieldNameOf("テスト.dat", field);
  EXPECT_STREQ(field, "\x83\x65\x83\x58\x83\x67.DAT");
  EXPECT_TRUE(NameNeedsRecord("\x83\x65\x83\x58\x83\x67.dat"));
  HeaderFieldNameOf("\x83\x65\x83\x58\x83\x67.dat", field);
  EXPECT_STREQ(field, "\x83\x65\x83\x58\x83\x67.DAT");
  // A DOS name in ASCII stays as typed.
  HeaderFieldNameOf("readme.txt", field);
  EXPECT_STREQ(field, "readme.txt");
}

TEST(ShortDosNameTest, ResultIsAlwaysALegalUpperCaseName) {
  // Every single byte value in a few positions.
  for (int b = 1; b < 256; ++b) {
    for (const char* form : {"%c", "ab%ccd.e%c", "%c%c%c%c%c%c%c%c%c%c.%c%c%c%c"}) {
      char name[32];
      std::snprintf(name, sizeof name, form, b, b, b, b, b, b, b, b, b, b, b, b, b, b);
      char out[13];
      MakeShortDosName(name, out);
      ASSERT_LE(std::strlen(out), 12u) << name;
      EXPECT_TRUE(DosReads(out)) << b << " " << out;
    }
  }
}

struct NeedsCase {
  const char* name;
  bool needs;
};

TEST(NameNeedsRecordTest, Table) {
  // Pairs sit on either side of each limit: 15 characters pass and 16 do not, "com9.x" is a device
  // and "com0.x" is not. A single dot at the end passes here, although MakeShortDosName given "a."
  // marks it as a loss.
  const NeedsCase cases[] = {
      {"BIG.LZH", false},
      {"Setup.Exe", false},
      {"README", false},
      {"ABCDEFGH.TXT", false},
      {"a", false},
      {"x~1.$$$", false},
      {"{a}(b).@#!", false},
      {"abcdefghi", false},
      {"abc.defg", false},
      {"a.b.c", true},
      {"a b.txt", true},
      {"a+b.txt", true},
      {"a.", false},
      {".a", true},
      {"", true},
      {"caf\xC3\xA9.txt", true},
      {"con", true},
      {"NUL.DAT", true},
      {"com9.x", true},
      {"com0.x", false},
      {"console", false},
      {"abcdefghijklmno", false},
      {"abcdefghijklmnop", true},
      {"Mixed.Case", false},
      {"holiday video 2026.mp4", true},
      {"a;b", true},
      {"a*b", true},
      {"a\"b", true},
  };
  for (const NeedsCase& c : cases) EXPECT_EQ(NameNeedsRecord(c.name), c.needs) << c.name;
}

// The stamp record follows the extension record, keeps its fields through a
// data CRC set later, fits names of up to 156 bytes, and is absent from a
// block whose bytes there are zero (a set written before it), damaged, or
// without an extension record.
TEST_F(ExtensionRecordTest, StampRecordAfterTheRecord) {
  const StampRecord stamp = {0600, -86400 * 365LL * 20, 123456789};  // 1950
  const std::string long_name(kStampNameMax, 'n');
  const std::string too_long(kStampNameMax + 1, 'n');
  struct Case {
    const char* label;
    const char* name;
    bool fits;
  } cases[] = {{"no long name", "", true},
               {"156 bytes", long_name.c_str(), true},
               {"157 bytes", too_long.c_str(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write(0x123456789ull, 0, c.name);
    StampRecord got = {};
    EXPECT_FALSE(ReadStampRecord(block_, &got));  // nothing written yet: zeros
    uint8_t before[kPieceHeaderSize];
    std::memcpy(before, block_, sizeof before);
    ASSERT_EQ(WriteStampRecord(block_, stamp), c.fits);
    if (!c.fits) {
      EXPECT_EQ(std::memcmp(before, block_, sizeof before), 0);
      continue;
    }
    const size_t at = kExtensionOffset + kExtensionFixedBytes + std::strlen(c.name);
    EXPECT_EQ(std::memcmp(block_ + at, "KVS1", 4), 0);
    EXPECT_EQ(std::memcmp(before, block_, at), 0);  // the record itself unchanged
    ASSERT_TRUE(SetExtensionDataCrc(block_, 0xCAFEF00Du));
    ASSERT_TRUE(ReadStampRecord(block_, &got));
    EXPECT_EQ(got.mode, 0600u);
    EXPECT_EQ(got.mtime_sec, stamp.mtime_sec);
    EXPECT_EQ(got.mtime_nsec, stamp.mtime_nsec);
    ExtensionRecord r;
    ASSERT_TRUE(ReadExtensionRecord(block_, &r));
    EXPECT_EQ(r.data_crc, 0xCAFEF00Du);
    // A byte changed, or the record before it gone, and there is none.
    block_[at + 9] ^= 1;
    EXPECT_FALSE(ReadStampRecord(block_, &got));
    block_[at + 9] ^= 1;
    block_[kExtensionOffset + 7] ^= 1;  // the extension record's size high
    EXPECT_FALSE(ReadStampRecord(block_, &got));
  }
  // Times past 2107 and nanoseconds keep every bit.
  Write(5, 0, "");
  const StampRecord late = {04755, (1LL << 33) + 7, 999999999};
  ASSERT_TRUE(WriteStampRecord(block_, late));
  StampRecord got = {};
  ASSERT_TRUE(ReadStampRecord(block_, &got));
  EXPECT_EQ(got.mode, 04755u);
  EXPECT_EQ(got.mtime_sec, late.mtime_sec);
  EXPECT_EQ(got.mtime_nsec, late.mtime_nsec);
}

}  // namespace
}  // namespace karv
