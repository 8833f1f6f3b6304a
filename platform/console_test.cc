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
  EXPECT_EQ(sim.TakeOutput(), std::string("'\x83\x41'\x82\xCD\x96\xA2\x83\x54\x83\x7C\x81\x5B\x83\x67\n"));
  sim.SetUtf8(true);
  ConsolePrint(fmt, "\xE3\x81\x82");
  EXPECT_EQ(sim.TakeOutput(), "'\xE3\x81\x82'\xE3\x81\xAF\xE6\x9C\xAA\xE3\x82\xB5\xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88\n");
  ConsoleText("-1\x81\x60" "9");
  EXPECT_EQ(sim.TakeOutput(), "-1\xEF\xBD\x9E" "9");  // the full-width tilde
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
  sim.AddKeys("abx\x08" "c\r");
  char buf[80];
  EXPECT_EQ(ReadLine(buf, 80), 3);
  EXPECT_STREQ(buf, "abc");
  sim.AddKeys(std::string(100, 'z') + "\n");
  EXPECT_EQ(ReadLine(buf, 80), 79);
  EXPECT_EQ(std::string(buf), std::string(79, 'z'));
}

// Backspace takes back a whole UTF-8 character and the columns it showed in.
TEST(Console, ReadLineBackspaceTakesWholeCharacters) {
  struct Case {
    std::string keys;
    std::string line;
    std::string echo;
  } cases[] = {
      {"X\xe6\x97\xa5\x08\r", "X", "X\xe6\x97\xa5\b \b\b \b"},          // wide: two columns
      {"\xc3\xa9\x7f" "e\r", "e", "\xc3\xa9\b \be"},                  // accented: one column
      {"a\x80\x08\r", "a", "a\x80\b \b"},                             // a stray byte alone
      {"\x08\x08ok\r", "ok", "ok"},                                     // nothing to take back
  };
  for (const Case& c : cases) {
    SimPlatform sim;
    sim.AddKeys(c.keys);
    char buf[80];
    ReadLine(buf, 80);
    EXPECT_EQ(std::string(buf), c.line);
    EXPECT_EQ(sim.Output(), c.echo);
  }
}

}  // namespace
}  // namespace karv
