/*
 * Checks the JSON writer from both ends. The string test feeds raw bytes to the escaping function
 * and compares whole results. The report tests fill a SetReport by hand, with no piece files read,
 * render it and search the text for fragments, so a change in member order, spacing or line breaks
 * inside a fragment fails them. Piece builds the records; the verdict and its line are set
 * directly, since rendering takes them as given.
 */
#include "combine/set_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace karv {
namespace {

// Takes the length from the string, so a zero byte in the middle is passed on and does not end the
// input.
std::string Json(const std::string& bytes) {
  std::string out;
  AppendJsonString(&out, bytes.data(), bytes.size());
  return out;
}

TEST(AppendJsonString, EscapesWhatJsonNeedsAndEachByteThatIsNotUtf8) {
  struct Case {
    std::string bytes;
    std::string json;
  } cases[] = {
      {"", "\"\""},
      {"data.bin", "\"data.bin\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\n\t\x1f\x7f", "\"\\u000a\\u0009\\u001f\\u007f\""},
      {"/", "\"/\""},
      {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},  // UTF-8 kept
      {"\xe6\x97\xa5\xf0\x9f\x98\x80", "\"\xe6\x97\xa5\xf0\x9f\x98\x80\""},
      {"\x83\xc0", "\"\\u0083\\u00c0\""},                        // Shift JIS bytes
      {"\xe9t\xe9", "\"\\u00e9t\\u00e9\""},                      // Latin-1 bytes
      {"\xc3", "\"\\u00c3\""},                                   // cut short
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},                        // overlong
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},             // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // above U+10FFFF
      {"\xe6\x97x", "\"\\u00e6\\u0097x\""},                      // a tail missing
  };
  for (const Case& c : cases) EXPECT_EQ(Json(c.bytes), c.json) << c.json;
}

// Builds a data piece's record; a test that wants a recovery piece sets that flag afterwards.
PieceState Piece(const char* name, int place, uint16_t number, uint64_t bytes,
                 PieceCondition condition, const char* why = nullptr) {
  PieceState state = PieceState();
  std::snprintf(state.name, sizeof state.name, "%s", name);
  state.place = place;
  // A missing piece has no header, which is why its number renders as null whatever number was
  // passed in.
  state.has_header = condition != PieceCondition::Missing;
  state.number = number;
  state.data_bytes = bytes;
  state.condition = condition;
  state.why = why;
  return state;
}

TEST(SetReportJson, RendersTheRecordsAsTheLinesSayThem) {
  SetReport report;
  report.test = true;
  report.has_file = true;
  // Attributes 0x21 are read-only (1) and archive (32), rendered as 33. The packed DOS date holds
  // years since 1980 from bit 9, the month from bit 5 and the day below: 44, 5 and 6 give
  // 2024-05-06. Time 0 is midnight.
  report.info = FileInfo{0x21, 0, (44u << 9) | (5u << 5) | 6u, 300};
  std::snprintf(report.reference.name, sizeof report.reference.name, "data.bin");
  std::snprintf(report.reference.field_name, sizeof report.reference.field_name, "DATA.BIN");
  report.reference.size = 300;
  // One day in seconds after the start of 1970, hence 1970-01-02T00:00:00Z.
  report.reference.divide_time = 86400;
  report.pieces.push_back(Piece("s/data.001", 1, 1, 100, PieceCondition::Ok));
  report.pieces.push_back(
      Piece("s/data.002", 2, 2, 100, PieceCondition::Damaged, "its data CRC-32 differs"));
  PieceState missing = Piece("s/data.003", 3, 0, 0, PieceCondition::Missing);
  // With no reason text given, this flag is what yields the reason "no later piece of the set is
  // found".
  missing.last_name = true;
  report.pieces.push_back(missing);
  report.data_bytes = 200;
  report.verdict = "not intact";
  report.verdict_line = "Set not intact: 1 missing, 1 damaged.";
  const std::string json = SetReportJson(report, 1);
  // The nulls near the end come from fields left at their defaults: survives at -1, and the empty
  // given_up_at and no_set strings.
  const char* const wanted[] = {
      "{\n  \"format\": \"karv-set/1\",\n  \"command\": \"test\",\n",
      "\"file\": {\"name\": \"data.bin\", \"dos_name\": \"DATA.BIN\", \"size\": 300, "
      "\"date\": \"2024-05-06T00:00:00\", \"attributes\": 33, "
      "\"attribute_names\": [\"read-only\", \"archive\"], \"divided\": \"1970-01-02T00:00:00Z\", "
      "\"divided_seconds\": 86400}",
      "{\"name\": \"s/data.001\", \"place\": 1, \"number\": 1, \"label\": \"1\", "
      "\"data_bytes\": 100, \"state\": \"ok\", \"reason\": null}",
      "\"state\": \"damaged\", \"reason\": \"its data CRC-32 differs\"}",
      "{\"name\": \"s/data.003\", \"place\": 3, \"number\": null, \"label\": null, "
      "\"data_bytes\": 0, \"state\": \"missing\", \"reason\": \"no later piece of the set is "
      "found\"}",
      "\"recovery_pieces\": [],\n",
      "\"verdict\": \"not intact\",\n  \"verdict_line\": \"Set not intact: 1 missing, 1 "
      "damaged.\",\n  \"survives\": null,\n  \"given_up_at\": null,\n  \"no_set\": null,\n  "
      "\"exit_code\": 1\n}\n",
  };
  for (const char* w : wanted) EXPECT_NE(json.find(w), std::string::npos) << w << "\n" << json;
  // The quotes in the search text matter: the missing piece's reason also ends in the word found,
  // but without a quote before it.
  EXPECT_EQ(json.find("\"found\""), std::string::npos) << "the test has no list counts";
}

// A long set: its groups, and each recovery piece with the group its place
// (the index across the groups) falls into.
TEST(SetReportJson, ALongSetNamesItsGroupsAndEachRecoveryPiecesGroup) {
  SetReport report;
  report.test = true;
  report.recovery_count = 2;
  report.recovery_groups = 2;
  const char* const names[] = {"s/big.R01", "s/big.R02", "s/big.R03", "s/big.R04"};
  // Places run on across the groups, so with two recovery pieces to a group places 1 and 2 are
  // group 1, and 3 and 4 are group 2.
  for (int q = 1; q <= 4; ++q) {
    PieceState state = Piece(names[q - 1], q, static_cast<uint16_t>(1000 + q), 10,
                             q == 3 ? PieceCondition::Missing : PieceCondition::Ok);
    state.recovery = true;
    // Sorted by the recovery flag, so the data list stays empty and renders as [].
    ReportPiece(&report, state);
  }
  const std::string json = SetReportJson(report, 0);
  const char* const wanted[] = {
      "\"recovery_count\": 2,\n  \"recovery_groups\": 2,\n  \"pieces\": [],\n",
      "{\"name\": \"s/big.R01\", \"place\": 1, \"group\": 1, \"number\": 1001,",
      "{\"name\": \"s/big.R02\", \"place\": 2, \"group\": 1, \"number\": 1002,",
      "{\"name\": \"s/big.R03\", \"place\": 3, \"group\": 2, \"number\": null,",
      "{\"name\": \"s/big.R04\", \"place\": 4, \"group\": 2, \"number\": 1004,",
  };
  for (const char* w : wanted) EXPECT_NE(json.find(w), std::string::npos) << w << "\n" << json;
  // Data pieces carry no group member.
  report.pieces.push_back(Piece("s/big.001", 1, 1, 10, PieceCondition::Ok));
  // Place must be followed directly by number, so a group member between them would fail the
  // search.
  EXPECT_NE(SetReportJson(report, 0).find("{\"name\": \"s/big.001\", \"place\": 1, \"number\""),
            std::string::npos);
}

TEST(SetReportJson, NoSetHasNoFileAndItsReason) {
  // The test flag keeps its default, false, so the command is "list" and the counts appear even at
  // 0.
  SetReport report;
  report.verdict = "no set";
  report.verdict_line = "No set: 'x.001' cannot be opened.";
  report.no_set_file = "x.001";
  report.no_set_reason = "cannot be opened";
  const std::string json = SetReportJson(report, 1);
  EXPECT_NE(json.find("\"command\": \"list\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"file\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"pieces\": []"), std::string::npos) << json;
  EXPECT_NE(json.find("\"found\": 0,\n  \"missing\": 0,\n  \"recovery_found\": 0"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"no_set\": {\"file\": \"x.001\", \"reason\": \"cannot be opened\"}"),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace karv
