#include "platform/sjis_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace karv {
namespace {

struct SjisCase {
  const char* utf8;
  const char* sjis;  // "" when Shift JIS cannot hold the character
};

TEST(Utf8CharToSjis, Table) {
  const SjisCase cases[] = {
      {"\xE3\x83\x86", "\x83\x65"},  // katakana te: trail byte 'e'
      {"\xE3\x82\xB9", "\x83\x58"},  // katakana su
      {"\xE6\x97\xA5", "\x93\xFA"},  // kanji for day
      {"\xE3\x82\xBD", "\x83\x5C"},  // so: its trail byte is 0x5C
      {"\xE2\x91\xA0", "\x87\x40"},  // circled one, a PC-9801 character
      {"\xEF\xBD\xB1", "\xB1"},      // half-width katakana a
      {"\xEF\xBE\x9F", "\xDF"},      // half-width semi-voiced mark, the last
      {"\xEF\xBD\xA1", "\xA1"},      // half-width full stop, the first
      {"\xE3\x80\x80", "\x81\x40"},  // ideographic space
      {"\xC3\xA9", ""},              // e acute: not in Shift JIS
      {"\xF0\x9F\x98\x80", ""},      // an emoji
      {"\xC2\xA5", ""},              // yen sign: would be 0x5C
      {"\xE2\x80\xBE", ""},          // overline: would be 0x7E
  };
  for (const SjisCase& c : cases) {
    unsigned char out[2] = {0, 0};
    const size_t n = Utf8CharToSjis(c.utf8, std::strlen(c.utf8), out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n), std::string(c.sjis)) << c.utf8;
  }
}

TEST(Utf8CharToSjis, OnlyWholeMultiByteCharacters) {
  unsigned char out[2] = {0, 0};
  EXPECT_EQ(Utf8CharToSjis("A", 1, out), 0u);                         // ASCII stays with the caller
  EXPECT_EQ(Utf8CharToSjis("\xE3\x83", 2, out), 0u);                  // cut character
  EXPECT_EQ(Utf8CharToSjis("\xE3\x83\x86\xE3\x83\x86", 6, out), 0u);  // two characters
  EXPECT_EQ(Utf8CharToSjis("\x83\x65", 2, out), 0u);                  // Shift JIS is not UTF-8
}

}  // namespace
}  // namespace karv
