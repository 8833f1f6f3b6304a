/*
 * Checks the text ListPieceSet prints, its return value and the report it fills, on sets written
 * to simulated drives. Pieces go to disk through Write or directly, the list runs on a job of its
 * own, and sim's output is compared. Pieces are removed, cut or taken from another divide to show
 * that a set with faults still gives 0, while 1 is kept for a start file that is absent or no
 * piece. The last test calls the two time formatters directly.
 */
#include "combine/piece_set_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/job.h"
#include "combine/piece_set_test_support.h"
#include "combine/set_report.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

namespace fs = std::filesystem;
using namespace testing_sets;

class PieceSetListTest : public SetFolderTest<> {
 protected:
  void Write(const std::vector<std::string>& pieces, const std::string& base) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The extension is ".00" and one digit, so the helper serves sets of up to nine pieces.
      SimPlatform::WriteFile(a + "/SET/" + base + ".00" + std::to_string(i + 1), pieces[i]);
    }
  }
  int List(const char* first) {
    return Run([first](const Job& job) { return ListPieceSet(job, first); });
  }
};

// The name lines are left out because they differ between tests and come first. The text fits only
// sets of 1024 + 1024 + 300 = 2348 bytes whose attributes are set to 0x21, read-only (0x01) plus
// archive (0x20); the two times are those SetIdentity starts with.
const char kIdentity[] =
    "Size        2348 bytes\n"
    "Date        2019-05-17 10:20:30\n"
    "Attributes  0x21 read-only archive\n"
    "Divided     1995-12-26 17:46:40 UTC\n";

TEST_F(PieceSetListTest, ListsTheFileAndEveryPieceFromTheHeaders) {
  SetIdentity id;
  id.attributes = 0x21;
  // No extension records are added, so the header's name is the only one and no "DOS name" line
  // may appear. The last piece is named .003 but numbered 999.
  Write(PieceContents(id, PatternBytes(2348), {1024, 1024, 300}), "DATA");
  EXPECT_EQ(List("A:\\SET\\DATA.001"), 0);
  EXPECT_EQ(sim.Output(), std::string("File        DATA.LZH\n") + kIdentity +
                              "A:\\SET\\DATA.001  piece 1  1024 bytes\n"
                              "A:\\SET\\DATA.002  piece 2  1024 bytes\n"
                              "A:\\SET\\DATA.003  piece 999  300 bytes\n"
                              "3 pieces found, 2348 of the file's 2348 bytes.\n");
}

// A set whose pieces carry the stamp record shows the file's mode in a line
// of its own below the attributes.
TEST_F(PieceSetListTest, ModeOfAStampedSet) {
  SetIdentity id;
  id.attributes = 0x21;
  const std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
  for (std::string& p : pieces) {
    uint8_t* block = reinterpret_cast<uint8_t*>(&p[0]);
    ExtensionRecord r;
    // The extension record goes into the header block first and the stamp record after it. Both
    // steps are asserted, so a piece that did not take its stamp stops the test before the output
    // is compared.
    ASSERT_EQ(BuildExtensionRecord(data.size(), 0, nullptr, &r), 0);
    WriteExtensionRecord(block, r);
    ASSERT_TRUE(WriteStampRecord(block, StampRecord{0640, 1558088430, 5}));
  }
  Write(pieces, "DATA");
  EXPECT_EQ(List("A:\\SET\\DATA.001"), 0);
  std::string identity = kIdentity;
  const std::string attributes = "Attributes  0x21 read-only archive\n";
  // find gives the start of the attributes line and its length is added, so the new line lands
  // directly behind it. 0640 is octal in the record as in the printed line.
  identity.insert(identity.find(attributes) + attributes.size(), "Mode        0640\n");
  EXPECT_EQ(sim.Output(), std::string("File        DATA.LZH\n") + identity +
                              "A:\\SET\\DATA.001  piece 1  1024 bytes\n"
                              "A:\\SET\\DATA.002  piece 2  1024 bytes\n"
                              "A:\\SET\\DATA.003  piece 999  300 bytes\n"
                              "3 pieces found, 2348 of the file's 2348 bytes.\n");
}

TEST_F(PieceSetListTest, LongNameAndItsDosNameAndMissingPieces) {
  SetIdentity id;
  id.name = "HOLIDA~1.MP4";
  id.attributes = 0x21;
  const std::string data = PatternBytes(2348);
  std::vector<std::string> pieces = PieceContents(id, data, {1024, 1024, 300});
  for (std::string& p : pieces) {
    ExtensionRecord r;
    ASSERT_EQ(BuildExtensionRecord(data.size(), 0, "holiday video 2026.mp4", &r), 0);
    WriteExtensionRecord(reinterpret_cast<uint8_t*>(&p[0]), r);
  }
  Write(pieces, "holiday video 2026");
  // With .003 still there, .002 is a gap inside the set: its line says just "missing" and the list
  // goes on to the last piece. The sum is 1024 + 300 = 1324.
  fs::remove(a + "/SET/holiday video 2026.002");
  EXPECT_EQ(List("A:\\SET\\holiday video 2026.001"), 0);
  EXPECT_EQ(sim.Output(), std::string("File        holiday video 2026.mp4\n"
                                      "DOS name    HOLIDA~1.MP4\n") +
                              kIdentity +
                              "A:\\SET\\holiday video 2026.001  piece 1  1024 bytes\n"
                              "A:\\SET\\holiday video 2026.002  missing\n"
                              "A:\\SET\\holiday video 2026.003  piece 999  300 bytes\n"
                              "2 pieces found, 1324 of the file's 2348 bytes, 1 missing.\n");

  // Now no name above .001 exists, so the walk stops at .002. It reports 1 missing although two
  // files were removed, because places after the last gap are not walked.
  fs::remove(a + "/SET/holiday video 2026.003");
  EXPECT_EQ(List("A:\\SET\\holiday video 2026.001"), 0);
  EXPECT_EQ(sim.Output().substr(sim.Output().find("A:")),
            "A:\\SET\\holiday video 2026.001  piece 1  1024 bytes\n"
            "A:\\SET\\holiday video 2026.002  missing; no later piece of the set is found\n"
            "1 piece found, 1024 of the file's 2348 bytes, 1 missing.\n");
}

TEST_F(PieceSetListTest, PieceOfAnotherSetIsMarked) {
  SetIdentity id;
  std::vector<std::string> pieces = PieceContents(id, PatternBytes(2348), {1024, 1024, 300});
  SetIdentity other = id;
  // A change of 2 in the time of dividing is enough to make it another set, though name, size and
  // data agree. The list marks the piece and still returns 0.
  other.divide_time += 2;
  pieces[1] = PieceContents(other, PatternBytes(2348), {1024, 1024, 300})[1];
  Write(pieces, "DATA");
  EXPECT_EQ(List("A:\\SET\\DATA.001"), 0);
  EXPECT_NE(sim.Output().find("A:\\SET\\DATA.002  piece 2  1024 bytes  of another set\n"),
            std::string::npos);
}

// The report holds the records the lines were printed from, in the test's
// words: another set's piece with the field that differs, a piece shorter than
// a header block as damaged, a missing one, and the counts.
TEST_F(PieceSetListTest, ReportHoldsTheListedRecords) {
  SetIdentity id;
  std::vector<std::string> pieces = PieceContents(id, PatternBytes(3372), {1024, 1024, 1024, 300});
  SetIdentity other = id;
  other.divide_time += 2;
  pieces[1] = PieceContents(other, PatternBytes(3372), {1024, 1024, 1024, 300})[1];
  // 100 bytes are less than a header block, so the number cannot be read and the line shows "?".
  pieces[2] = pieces[2].substr(0, 100);
  pieces.push_back("");
  Write({pieces[0], pieces[1], pieces[2]}, "DATA");
  // The last piece is stored as .005, which leaves .004 as a gap with a later name behind it. The
  // walk therefore covers five places and ends on the last piece's number.
  SimPlatform::WriteFile(a + "/SET/DATA.005", pieces[3]);
  SetReport report;
  EXPECT_EQ(Run([&](const Job& job) { return ListPieceSet(job, "A:\\SET\\DATA.001", &report); }),
            0);
  EXPECT_NE(sim.Output().find("A:\\SET\\DATA.002  piece 2  1024 bytes  of another set\n"
                              "A:\\SET\\DATA.003  piece ?  shorter than a header block\n"
                              "A:\\SET\\DATA.004  missing\n"),
            std::string::npos)
      << sim.Output();
  ASSERT_EQ(report.pieces.size(), 5u);
  struct Want {
    PieceCondition condition;
    const char* reason;
  } want[] = {{PieceCondition::Ok, ""},
              {PieceCondition::OtherSet, "its time of dividing differs"},
              {PieceCondition::Damaged, "it is shorter than a header block"},
              {PieceCondition::Missing, ""},
              {PieceCondition::Ok, ""}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(report.pieces[i].place, static_cast<int>(i) + 1);
    EXPECT_EQ(report.pieces[i].condition, want[i].condition);
    EXPECT_EQ(PieceStateReason(report.pieces[i]), want[i].reason);
  }
  EXPECT_FALSE(report.test);
  EXPECT_TRUE(report.has_file);
  // Found counts the names that have a file, whatever its state: .001, .002, .003 and .005. The
  // bytes are 1024 + 1024 + 300 = 2348; the foreign piece is included and the short one adds
  // nothing.
  EXPECT_EQ(report.found, 4);
  EXPECT_EQ(report.missing, 1);
  EXPECT_EQ(report.data_bytes, 2348u);
  // ListPieceSet passes no judgement on the set as a whole, so the verdict stays null.
  EXPECT_EQ(report.verdict, nullptr);
}

TEST_F(PieceSetListTest, FileThatIsNoPieceEndsWithExitOne) {
  // 2000 bytes are enough to fill a header block, so the refusal is for the content and not for
  // the length.
  SimPlatform::WriteFile(a + "/SET/NOTES.TXT", std::string(2000, 'x'));
  EXPECT_EQ(List("A:\\SET\\NOTES.TXT"), 1);
  EXPECT_EQ(sim.Output(),
            "No set: 'A:\\SET\\NOTES.TXT' is no piece: it does not begin with a piece header.\n");
  EXPECT_EQ(List("A:\\SET\\NONE.001"), 1);
  EXPECT_EQ(sim.Output(), "No set: 'A:\\SET\\NONE.001' cannot be opened.\n");
}

// The list never asks for a medium: what is not on this one is missing.
TEST_F(PieceSetListTest, RemovableDriveIsListedAsItIsWithoutAPrompt) {
  sim.AddDrive('B', true);
  std::vector<std::string> pieces =
      PieceContents(SetIdentity(), PatternBytes(2348), {1024, 1024, 300});
  SimPlatform::WriteFile(sim.DriveDir('B') + "/DATA.001", pieces[0]);
  // The queued Return is bait: a prompt would take it, so the one key still left at the end shows
  // that none came.
  sim.AddKeys("\r");
  EXPECT_EQ(List("B:DATA.001"), 0);
  EXPECT_EQ(sim.Output().substr(sim.Output().find("B:")),
            "B:DATA.001  piece 1  1024 bytes\n"
            "B:DATA.002  missing; no later piece of the set is found\n"
            "1 piece found, 1024 of the file's 2348 bytes, 1 missing.\n");
  EXPECT_EQ(sim.KeysLeft(), 1u);
}

TEST(FormatTimeTest, DosAndUtcTimes) {
  char out[32];
  // The fields are packed by hand: 39 years after 1980, month 5, day 17, then 10:20 and 15
  // two-second steps, which must print as 30 seconds.
  FormatDosDateTime(((2019 - 1980) << 9) | (5 << 5) | 17, (10 << 11) | (20 << 5) | 15, out);
  EXPECT_STREQ(out, "2019-05-17 10:20:30");
  FormatUtcTime(0, out);
  EXPECT_STREQ(out, "1970-01-01 00:00:00");
  // A leap day in a year divisible by 400 is the last day of FormatUtcTime's 400-year cycle, where
  // a slip of one in the year or day steps would show.
  FormatUtcTime(951782400, out);
  EXPECT_STREQ(out, "2000-02-29 00:00:00");
  // The largest 32-bit value: seconds are unsigned, so times run on past 2038 up to this second in
  // 2106.
  FormatUtcTime(4294967295u, out);
  EXPECT_STREQ(out, "2106-02-07 06:28:15");
}

}  // namespace
}  // namespace karv
