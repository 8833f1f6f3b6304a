/*
 * Checks which names HeaderNameProblem refuses and the reason it gives. Both tests run a table:
 * each row's name field, and its long name if it has one, goes into a header block built in
 * memory, and the answer is compared with the row. A long name is written as an extension record,
 * so it is judged as one read from a piece would be. No file or job is needed.
 */
#include "combine/combine_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "combine/piece_set_test_support.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"

namespace karv {
namespace {

// The name field, or the record's long name, against the terminal's
// controls: DEL and C1 are refused in either encoding a name comes in, and
// the bytes 0x80-0x9F that are part of a character are not.
TEST(HeaderNameProblemTest, DelAndC1ControlsAreRefusedAndCharactersThatHoldTheirBytesAreNot) {
  // Rows with a long name have a plain field, so a refusal there can only come from the long name.
  struct Row {
    const char* what;
    const char* field;
    const char* long_name;  // the record's, or null
    bool refused;
  };
  // Some literals are split because a \x escape takes in every hex digit after it: "\x7f" followed
  // by B in one literal would be a single escape. The bytes sit close to the limits: C2 9B is a
  // control in UTF-8 but C2 A0 is just past C1, and 0x9B before "1" (0x31) stands alone, while
  // before 0x40 it leads a Shift JIS pair.
  const Row rows[] = {
      {"plain", "DATA.LZH", nullptr, false},
      {"DEL",
       "A\x7f"
       "B",
       nullptr, true},
      {"U+009B in UTF-8",
       "A\xC2\x9B"
       "B",
       nullptr, true},
      {"U+0080 in UTF-8", "\xC2\x80", nullptr, true},
      {"U+00A0 in UTF-8",
       "A\xC2\xA0"
       "B",
       nullptr, false},
      {"raw 0x9B before no trail byte",
       "A\x9B"
       "1m",
       nullptr, true},
      {"raw 0x9C at the end", "A\x9C", nullptr, true},
      {"raw 0x80, never a lead byte",
       "\x80"
       "A",
       nullptr, true},
      {"Shift JIS katakana", "\x83\x65\x83\x58\x83\x67.DAT", nullptr, false},
      {"a Shift JIS pair led by 0x9B", "\x9B\x40.TXT", nullptr, false},
      {"half-width katakana", "\xB1\xB2.TXT", nullptr, false},
      {"UTF-8 long name with C1-range continuation bytes", "____~1.DAT",
       "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.dat", false},
      {"UTF-8 long name with U+011B (0x9B as its second byte)", "_~1.TXT", "\xC4\x9B.txt", false},
      {"UTF-8 long name with U+009D", "TITLE~1",
       "title\xC2\x9D"
       "0;x",
       true},
      {"long name with a raw CSI", "RAW~1",
       "raw \x9B"
       "31m",
       true},
      {"long name with DEL", "DEL~1", "del\x7f", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string header = testing_sets::HeaderBlock(testing_sets::SetIdentity(), 5, 999);
    uint8_t* block = reinterpret_cast<uint8_t*>(&header[0]);
    // An assertion, since a name that did not fit the field would leave the row testing some other
    // name.
    ASSERT_EQ(SetHeaderName(block, row.field), 0);
    if (row.long_name != nullptr) {
      ExtensionRecord record;
      ASSERT_EQ(BuildExtensionRecord(5, 0, row.long_name, &record), 0);
      WriteExtensionRecord(block, record);
    }
    const char* problem = HeaderNameProblem(block);
    if (row.refused) {
      ASSERT_NE(problem, nullptr);
      // The reason is the same for DEL and C1, in the field and in the long name.
      EXPECT_STREQ(problem, "contains a control character");
    } else {
      EXPECT_EQ(problem, nullptr) << problem;
    }
  }
}

// The name field keeps DOS's rule; the record's long name is a host name
// that may hold ":" anywhere but as a drive at its start.
TEST(HeaderNameProblemTest, ALongNameMayHoldAColonThatNamesNoDrive) {
  // In rows with a long name the field holds no colon, so the expected reason concerns the long
  // name alone.
  struct Row {
    const char* field;
    const char* long_name;  // the record's, or null
    const char* problem;    // null: none
  };
  const char* const kSeparators = "contains \"/\", \"\\\" or \":\"";
  const char* const kDrive = "begins with a drive (\"X:\")";
  // A drive is one letter and a colon at the very start: "C:x" and "x:" are refused, while "1:x",
  // ":x" and "ab:" pass. In the field a colon is refused anywhere, so "A:B" gets the separator
  // reason and not the drive one.
  const Row rows[] = {
      {"BACKUP~1.TAR", "backup-2027-01-02T01:55.tar", nullptr},
      {"_X~1", ":x", nullptr},
      {"AB~1", "ab:", nullptr},
      {"1~1", "1:x", nullptr},
      {"C_X~1", "C:x", kDrive},
      {"X_~1", "x:", kDrive},
      {"A_B~1", "a\\b", kSeparators},
      {"A_B~1", "a/b", kSeparators},
      {"A:B", nullptr, kSeparators},
      {"AB:", nullptr, kSeparators},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.long_name != nullptr ? row.long_name : row.field);
    std::string header = testing_sets::HeaderBlock(testing_sets::SetIdentity(), 5, 999);
    uint8_t* block = reinterpret_cast<uint8_t*>(&header[0]);
    ASSERT_EQ(SetHeaderName(block, row.field), 0);
    if (row.long_name != nullptr) {
      ExtensionRecord record;
      ASSERT_EQ(BuildExtensionRecord(5, 0, row.long_name, &record), 0);
      WriteExtensionRecord(block, record);
    }
    const char* problem = HeaderNameProblem(block);
    if (row.problem == nullptr) {
      // The text is streamed only when the check fails, and problem is not null then.
      EXPECT_EQ(problem, nullptr) << problem;
    } else {
      ASSERT_NE(problem, nullptr);
      EXPECT_STREQ(problem, row.problem);
    }
  }
}

}  // namespace
}  // namespace karv
