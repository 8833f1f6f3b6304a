/*
 * Checks the header setters and getters on a block that is reloaded from the stub template before
 * each test. A test changes fields, then compares the raw bytes as well as the values read back,
 * so a setter and getter that share the same wrong offset or byte order do not pass unnoticed.
 * Comparisons with the template show that bytes next to a field are left alone.
 */
#include "pieceset/piece_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zek/stub_template.h"

namespace karv {
namespace {

class PieceHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadStubTemplate(block_); }
  // The explicit length keeps NUL bytes inside the range, so they take part in the comparison.
  std::string Bytes(size_t offset, size_t n) const {
    return std::string(reinterpret_cast<const char*>(block_) + offset, n);
  }
  uint8_t block_[kPieceHeaderSize];
};

TEST_F(PieceHeaderTest, LoadsTheStubTemplate) {
  EXPECT_EQ(std::memcmp(block_, kStubTemplate, kPieceHeaderSize), 0);
}

TEST_F(PieceHeaderTest, FieldsAreLittleEndianAtTheirOffsets) {
  SetHeaderAttributes(block_, 0x0021);
  SetHeaderTime(block_, 0x6C3A);
  SetHeaderDate(block_, 0x204C);
  SetHeaderSize(block_, 0x12345678);
  SetHeaderPieceNumber(block_, kLastPieceNumber);
  SetHeaderDivideTime(block_, 0x31104C2Au);
  // From 0x080 upward: attributes 21 00, time 3A 6C, date 4C 20, size 78 56 34 12, piece number E7
  // 03 (999), divide time 2A 4C 10 31. The length 16 must be given because the literal has a NUL
  // as its second byte, where a plain C string would end.
  EXPECT_EQ(Bytes(0x080, 16),
            std::string("\x21\x00\x3A\x6C\x4C\x20\x78\x56\x34\x12\xE7\x03\x2A\x4C\x10\x31", 16));
  EXPECT_EQ(GetHeaderAttributes(block_), 0x0021);
  EXPECT_EQ(GetHeaderTime(block_), 0x6C3A);
  EXPECT_EQ(GetHeaderDate(block_), 0x204C);
  EXPECT_EQ(GetHeaderSize(block_), 0x12345678u);
  EXPECT_EQ(GetHeaderPieceNumber(block_), 999);
  EXPECT_EQ(GetHeaderDivideTime(block_), 0x31104C2Au);
  // Nothing outside the metadata area moves.
  EXPECT_EQ(std::memcmp(block_, kStubTemplate, 0x080), 0);
  EXPECT_EQ(std::memcmp(block_ + 0x090, kStubTemplate + 0x090, kPieceHeaderSize - 0x090), 0);
}

TEST_F(PieceHeaderTest, FullRangeOfUnsignedFields) {
  SetHeaderSize(block_, 0xFFFFFFFFu);
  SetHeaderDivideTime(block_, 0x80000000u);
  // The setter stores the full 16 bits and does not hold the number to kLastPieceNumber.
  SetHeaderPieceNumber(block_, 0xFFFF);
  EXPECT_EQ(GetHeaderSize(block_), 0xFFFFFFFFu);
  EXPECT_EQ(GetHeaderDivideTime(block_), 0x80000000u);
  EXPECT_EQ(GetHeaderPieceNumber(block_), 0xFFFF);
}

TEST_F(PieceHeaderTest, VersionAndBetaSign) {
  SetHeaderVersion(block_);
  EXPECT_EQ(Bytes(0x090, 6), "1.38\x83\xC0");
}

TEST_F(PieceHeaderTest, NameIsStoredWithNulAndZeroRest) {
  struct Case {
    const char* name;
  };
  // The last name has fifteen characters, the longest accepted; the next test has sixteen refused.
  const Case cases[] = {{"BIG.LZH"}, {"README"}, {"a"}, {"Mixed.Case.Tx"}, {"FIFTEEN_CHARS.X"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The template's own name has six characters, so "a" passes only if SetHeaderName clears the
    // rest of the field.
    LoadStubTemplate(block_);
    ASSERT_EQ(SetHeaderName(block_, c.name), 0);
    std::string expected(c.name);
    expected.resize(kHeaderNameSize, '\0');
    EXPECT_EQ(Bytes(kHeaderNameOffset, kHeaderNameSize), expected);
    char out[kHeaderNameSize + 1];
    EXPECT_EQ(GetHeaderName(block_, out), std::strlen(c.name));
    EXPECT_STREQ(out, c.name);
    EXPECT_EQ(std::memcmp(block_ + 0x0A6, kStubTemplate + 0x0A6, kPieceHeaderSize - 0x0A6), 0);
  }
}

TEST_F(PieceHeaderTest, TooLongNameIsRefusedAndFieldKept) {
  ASSERT_EQ(SetHeaderName(block_, "SHORT.TXT"), 0);
  EXPECT_EQ(SetHeaderName(block_, "SIXTEEN_CHARS.XY"), 1);
  char out[kHeaderNameSize + 1];
  GetHeaderName(block_, out);
  EXPECT_STREQ(out, "SHORT.TXT");
}

TEST_F(PieceHeaderTest, DamagedNameWithoutNulIsCutAtTheField) {
  // With no NUL in the field, GetHeaderName must stop at the field's end and add its own, which is
  // why out has one byte more than the field.
  std::memset(block_ + kHeaderNameOffset, 'X', kHeaderNameSize);
  char out[kHeaderNameSize + 1];
  EXPECT_EQ(GetHeaderName(block_, out), kHeaderNameSize);
  EXPECT_EQ(std::string(out), std::string(kHeaderNameSize, 'X'));
}

TEST_F(PieceHeaderTest, TemplateNameIsReadable) {
  char out[kHeaderNameSize + 1];
  EXPECT_EQ(GetHeaderName(block_, out), 6u);
}

}  // namespace
}  // namespace karv
