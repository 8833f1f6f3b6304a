#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/sim_platform.h"

namespace karv {
namespace {

TEST(Console, ShiftJisFormatsConvertUnderUtf8ValuesDoNot) {
  SimPlatform sim;
  // "'%s'" + the Shift JIS text for "is not supported"; the value is raw.
  const char* fmt = "'%s'\x82\xCD\x96\xA2\x83\x54\x83\x7C\x81\x5B\x83\x67\n";
  ConsolePrint(fmt, "\x83\x41");
  EXPECT_EQ(sim.TakeOutput(),
            std::string("'\x83\x41'\x82\xCD\x96\xA2\x83\x54\x83\x7C\x81\x5B\x83\x67\n"));
  sim.SetUtf8(true);
  ConsolePrint(fmt, "\xE3\x81\x82");
  EXPECT_EQ(
      sim.TakeOutput(),
      "'\xE3\x81\x82'\xE3\x81\xAF\xE6\x9C\xAA\xE3\x82\xB5\xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88\n");
  ConsoleText(
      "-1\x81\x60"
      "9");
  EXPECT_EQ(sim.TakeOutput(),
            "-1\xEF\xBD\x9E"
            "9");  // the full-width tilde
}

TEST(Console, KeysAndEndOfInput) {
  SimPlatform sim;
  sim.AddKey(0);
  sim.AddKeys("a");
  EXPECT_EQ(PollKey(), 'a');  // 0 is skipped
  sim.AddKey(0);
  EXPECT_EQ(WaitKey(), 0);
  EXPECT_EQ(RunToExit([] { WaitKey(); }), 1);
  EXPECT_NE(sim.Output().find("end of input"), std::string::npos);
}

TEST(Console, ReadLineEditsAndLimits) {
  SimPlatform sim;
  sim.AddKeys(
      "abx\x08"
      "c\r");
  char buf[80];
  EXPECT_EQ(ReadLine(buf, 80), 3);
  EXPECT_STREQ(buf, "abc");
  sim.AddKeys(std::string(100, 'z') + "\n");
  EXPECT_EQ(ReadLine(buf, 80), 79);
  EXPECT_EQ(std::string(buf), std::string(79, 'z'));
}

// Backspace takes back a whole character and the columns it showed in:
// UTF-8 on a UTF-8 console, Shift JIS on the program's own.
TEST(Console, ReadLineBackspaceTakesWholeCharacters) {
  struct Case {
    bool utf8;
    std::string keys;
    std::string line;
    std::string echo;
  } cases[] = {
      {true, "X\xe6\x97\xa5\x08\r", "X", "X\xe6\x97\xa5\b \b\b \b"},  // wide: two columns
      {true,
       "\xc3\xa9\x7f"
       "e\r",
       "e", "\xc3\xa9\b \be"},                   // accented: one column
      {true, "a\x80\x08\r", "a", "a\x80\b \b"},  // a stray byte alone
      {true, "\x08\x08ok\r", "ok", "ok"},        // nothing to take back
      // Shift JIS: the second byte of \x83\x41 is an "A"; both go.
      {false, "X\x83\x41\x08\r", "X", "X\x83\x41\b \b\b \b"},
      {false,
       "\x83\x41"
       "A\x08\r",
       "\x83\x41",
       "\x83\x41"
       "A\b \b"},
      {false, "\xb1\x08\r", "", "\xb1\b \b"},  // half-width kana: one byte
      // Under the C locale a UTF-8 terminal still types UTF-8: a whole
      // UTF-8 character the line ends in goes whole, in its own columns.
      {false, "ab\xe6\x96\xb0\xe3\x81\x97\x08\r", "ab\xe6\x96\xb0",
       "ab\xe6\x96\xb0\xe3\x81\x97\b \b\b \b"},
      {false, "\xc3\xa9\x08\r", "", "\xc3\xa9\b \b"},
  };
  for (const Case& c : cases) {
    SimPlatform sim;
    sim.SetUtf8(c.utf8);
    sim.AddKeys(c.keys);
    char buf[80];
    ReadLine(buf, 80);
    EXPECT_EQ(std::string(buf), c.line);
    EXPECT_EQ(sim.Output(), c.echo);
  }
}

// A character the 79-byte limit cuts in two is left out of the line.
TEST(Console, ReadLineDropsACharacterCutByTheLimit) {
  struct Case {
    bool utf8;
    std::string last;  // typed after 77 bytes of "a"
    std::string kept;
  } cases[] = {
      {true, "b\xe6\x97\xa5", "b"},     // 3 bytes, 1 of room
      {true, "\xc3\xa9", "\xc3\xa9"},   // 2 bytes, 2 of room: whole
      {false, "b\x83\x41", "b"},        // Shift JIS lead in the last byte
      {false, "\x83\x41", "\x83\x41"},  // whole
      {false, "\xe6\x97\xa5", ""},      // UTF-8 typed under the C locale: 3 bytes, 2 of room
  };
  for (const Case& c : cases) {
    SimPlatform sim;
    sim.SetUtf8(c.utf8);
    sim.AddKeys(std::string(77, 'a') + c.last + "\r");
    char buf[80];
    ReadLine(buf, 80);
    EXPECT_EQ(std::string(buf), std::string(77, 'a') + c.kept) << c.last;
  }
}

}  // namespace
}  // namespace karv
