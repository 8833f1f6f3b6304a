/*
 * Feeds bytes to a ScreenRecord and compares what Drawing gives back, escape sequences and final
 * cursor included. The first three tests drive a record directly, for single control codes,
 * scrolling and characters cut in two by writes; the last goes through ConsolePrint and
 * DrawScreenLayers. Each test makes its SimPlatform before a record, because the record's
 * constructor asks the platform for the character encoding.
 */
#include "platform/screen_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/full_screen.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

std::string Fed(const std::string& bytes) {
  ScreenRecord record;
  record.Feed(bytes.data(), bytes.size());
  return record.Drawing();
}

const char kClear[] = "\x1b[0m\x1b[2J";

TEST(ScreenRecord, KeepsWhatTheScreenShows) {
  SimPlatform sim;
  sim.SetUtf8(true);
  const std::string x79(79, 'x');
  const struct {
    const char* what;
    std::string bytes;
    std::string drawing;  ///< after "\e[0m\e[2J"
  } cases[] = {
      {"nothing", "", "\x1b[1;1H"},
      {"lines", "ab\ncd", "\x1b[1;1Hab\x1b[2;1Hcd\x1b[2;3H"},
      {"carriage return writes over", "abcdef\rXY", "\x1b[1;1HXYcdef\x1b[1;3H"},
      {"tab erases to the next stop", "File [a] divide complited\rDone\t\t\t!",
       "\x1b[1;1HDone" + std::string(20, ' ') + "!\x1b[1;26H"},
      {"cursor positioning", "\x1b[3;5Hab\x1b[1;1Hc", "\x1b[1;1Hc\x1b[3;1H    ab\x1b[1;2H"},
      {"clear screen homes", "old\x1b[2Jnew", "\x1b[1;1Hnew\x1b[1;4H"},
      {"bar: back and up", "one\ntwo\n\r\x1b[1AXY", "\x1b[1;1Hone\x1b[2;1HXYo\x1b[2;3H"},
      {"erase to the end of the line", "abcdef\x1b[1;3H\x1b[K", "\x1b[1;1Hab\x1b[1;3H"},
      {"colours keep nothing", "\x1b[7;33ma\x1b[0mb", "\x1b[1;1Hab\x1b[1;3H"},
      {"backspace", "abc\b\bX", "\x1b[1;1HaXc\x1b[1;3H"},
      {"a full line wraps at the next character", x79 + "yz",
       "\x1b[1;1H" + x79 + "y\x1b[2;1Hz\x1b[2;2H"},
      {"wide characters", "\xe6\x97\xa5\xe6\x9c\xac!",
       "\x1b[1;1H\xe6\x97\xa5\xe6\x9c\xac!\x1b[1;6H"},
      {"half a wide character written over", "\xe6\x97\xa5\xe6\x9c\xac\r\x1b[1;2Hx",
       "\x1b[1;1H x\xe6\x9c\xac\x1b[1;3H"},
      {"combining mark", "e\xcc\x81z", "\x1b[1;1He\xcc\x81z\x1b[1;3H"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fed(c.bytes), kClear + c.drawing) << c.what;
}

TEST(ScreenRecord, ScrollsAtTheBottom) {
  SimPlatform sim;
  std::string bytes;
  for (int i = 1; i <= 26; ++i) bytes += "line " + std::to_string(i) + "\n";
  const std::string drawing = Fed(bytes);
  EXPECT_EQ(drawing.find("line 1\x1b"), std::string::npos);
  EXPECT_NE(drawing.find("\x1b[1;1Hline 3\x1b[2;1Hline 4"), std::string::npos);
  EXPECT_NE(drawing.find("\x1b[24;1Hline 26\x1b[25;1H"), std::string::npos);
}

TEST(ScreenRecord, ShiftJisUnderTheCLocaleAndCharactersSplitAcrossWrites) {
  SimPlatform sim;  // the C locale
  ScreenRecord record;
  // Each cut falls inside a unit: after a Shift JIS lead byte, before the third byte of a UTF-8
  // character, and between the parameters of a cursor sequence.
  const std::string parts[] = {"\x83", "\xc0|\xe3\x81", "\x82|\x1b[2", ";3Hz"};
  for (const std::string& p : parts) record.Feed(p.data(), p.size());
  EXPECT_EQ(record.Drawing(),
            std::string(kClear) + "\x1b[1;1H\x83\xc0|\xe3\x81\x82|\x1b[2;1H  z\x1b[2;4H");
}

// The console feeds the living record; a drawing again is not fed to it,
// and while it lives DrawScreenLayers draws it alone.
TEST(ScreenRecord, FedByTheConsoleAndDrawnAloneOverTheLayers) {
  SimPlatform sim;
  ScreenLayer menu([] { ConsolePrint("menu"); });
  ConsolePrint("before");
  {
    ScreenRecord record;
    ConsolePrint("\x1b[2JDeviding\n");
    ConsoleText("Hit any key ......        ");
    // Drops what the prints above put out, so that the next take holds the redraw alone.
    sim.TakeOutput();
    DrawScreenLayers();
    const std::string drawing = record.Drawing();
    EXPECT_EQ(sim.TakeOutput(), drawing);
    // Row 2 loses its trailing blanks but the cursor stays past them: 18 characters and 8 blanks
    // leave it at column 27.
    EXPECT_EQ(drawing,
              std::string(kClear) + "\x1b[1;1HDeviding\x1b[2;1HHit any key ......\x1b[2;27H");
    DrawScreenLayers();
    EXPECT_EQ(sim.TakeOutput(), drawing);
  }
  DrawScreenLayers();
  EXPECT_EQ(sim.TakeOutput(), std::string(kClear) + "menu");
}

}  // namespace
}  // namespace karv
