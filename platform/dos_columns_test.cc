#include "platform/dos_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karv {
namespace {

std::string Sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

struct Case {
  const char* what;
  bool shift_jis;
  std::vector<std::string> chunks;  ///< fed one call each, from the start of a line
  std::string shown;                ///< all the output, joined
  int column;                       ///< the column afterwards
};

TEST(DosColumnsFeed, TabsBecomeTheSpacesOfTheDosConsole) {
  const std::string x79(79, 'x');
  const Case cases[] = {
      {"tab at the start", false, {"\t"}, Sp(8), 8},
      {"tab after text", false, {"ab\tc"}, "ab" + Sp(6) + "c", 9},
      {"tab on a stop", false, {"12345678\t"}, "12345678" + Sp(8), 16},
      {"tabs in a row", false, {"abc\t\t"}, "abc" + Sp(13), 16},
      {"completion over the bar",
       false,
       {"File [movie.mp4] divide complited\t\t\t\t\t\n"},
       "File [movie.mp4] divide complited" + Sp(39) + "\n",
       0},
      {"media prompt",
       false,
       {"No free area. Change media.\t\t\t\t\t\t      \n"},
       "No free area. Change media." + Sp(45) + Sp(6) + "\n",
       0},
      {"carriage return", false, {"abc\rx\t"}, "abc\rx" + Sp(7), 8},
      {"line feed", false, {"abc\nx\t"}, "abc\nx" + Sp(7), 8},
      {"backspaces", false, {"abcd\b\b\t"}, "abcd\b\b" + Sp(6), 8},
      {"backspace at the start", false, {"\b\b\t"}, "\b\b" + Sp(8), 8},
      {"cursor position", false, {"\x1b[5;20Hab\t"}, "\x1b[5;20Hab" + Sp(3), 24},
      {"column 0 counts as 1", false, {"abc\x1b[18;0H\t"}, "abc\x1b[18;0H" + Sp(8), 8},
      {"home", false, {"abc\x1b[H\t"}, "abc\x1b[H" + Sp(8), 8},
      {"row only", false, {"abc\x1b[7H\t"}, "abc\x1b[7H" + Sp(8), 8},
      {"past the last column", false, {"\x1b[1;200H\t"}, "\x1b[1;200H" + Sp(1), 80},
      {"clear screen homes", false, {"abc\x1b[2J\t"}, "abc\x1b[2J" + Sp(8), 8},
      {"erase below stays", false, {"abc\x1b[0J\t"}, "abc\x1b[0J" + Sp(5), 8},
      {"colours take no column",
       false,
       {"ab\x1b[7;33mcd\x1b[0m\t"},
       "ab\x1b[7;33mcd\x1b[0m" + Sp(4),
       8},
      {"private sequence", false, {"\x1b[?25hab\t"}, "\x1b[?25hab" + Sp(6), 8},
      {"cursor up", false, {"\x1b[1Aabc\t"}, "\x1b[1Aabc" + Sp(5), 8},
      {"erase line", false, {"abc\x1b[K\t"}, "abc\x1b[K" + Sp(5), 8},
      {"reverse line feed", false, {"abc\x1bMd\t"}, "abc\x1bMd" + Sp(4), 8},
      {"charset designation", false, {"\x1b(Bab\t"}, "\x1b(Bab" + Sp(6), 8},
      {"cursor forward and back", false, {"\x1b[3Cab\x1b[D\t"}, "\x1b[3Cab\x1b[D" + Sp(4), 8},
      {"wide characters",
       false,
       {"\xe6\x97\xa5\xe6\x9c\xac\t"},
       "\xe6\x97\xa5\xe6\x9c\xac" + Sp(4),
       8},
      {"accented letter", false, {"\xc3\xa9\t"}, "\xc3\xa9" + Sp(7), 8},
      {"combining mark", false, {"e\xcc\x81\t"}, "e\xcc\x81" + Sp(7), 8},
      {"wide kana with voiced mark",
       false,
       {"\xe3\x81\x8b\xe3\x82\x99\t"},
       "\xe3\x81\x8b\xe3\x82\x99" + Sp(6),
       8},
      {"lone invalid byte", false, {"\xff\t"}, "\xff" + Sp(7), 8},
      {"broken sequence",
       false,
       {"\xe6"
        "a\t"},
       "\xe6"
       "a" +
           Sp(6),
       8},
      {"sequence broken by a tab", false, {"\xe6\x97\t"}, "\xe6\x97" + Sp(6), 8},
      {"wide character that no longer fits",
       false,
       {x79 + "\xe6\x97\xa5\t"},
       x79 + "\xe6\x97\xa5" + Sp(6),
       8},
      {"full line", false, {std::string(80, 'x') + "\t"}, std::string(80, 'x') + Sp(8), 8},
      {"split wide character", false, {"\xe6\x97", "\xa5\t"}, "\xe6\x97\xa5" + Sp(6), 8},
      {"split after the lead", false, {"a\xe6", "\x97\xa5", "\t"}, "a\xe6\x97\xa5" + Sp(5), 8},
      {"split sequence", false, {"ab\x1b[1", "0;30H\t"}, "ab\x1b[10;30H" + Sp(3), 32},
      {"split after ESC", false, {"ab\x1b", "[5;9H\t"}, "ab\x1b[5;9H" + Sp(8), 16},
      {"split colour", false, {"ab\x1b[3", "3mc\t"}, "ab\x1b[33mc" + Sp(5), 8},
      {"Shift JIS double-byte", true, {"\x83\xc0\t"}, "\x83\xc0" + Sp(6), 8},
      {"Shift JIS banner",
       true,
       {"\t\t\x81\x9a\x83\x81\t"},
       Sp(16) + "\x81\x9a\x83\x81" + Sp(4),
       24},
      {"Shift JIS half-width kana", true, {"\xb1\t"}, "\xb1" + Sp(7), 8},
      {"Shift JIS split pair", true, {"a\x8a", "\xbf\t"}, "a\x8a\xbf" + Sp(5), 8},
      // A first byte of 0x80 to 0x9F without its second byte is a C1 control.
      {"Shift JIS lead before a tab", true, {"\x83\t"}, "?" + Sp(7), 8},
      {"Shift JIS lead E0 and up before a tab", true, {"\xe3\x20\t"}, "\xe3\x20" + Sp(6), 8},
      {"Shift JIS trail in ASCII range", true, {"\x83\x40z\t"}, "\x83\x40z" + Sp(5), 8},
      // Under the C locale host names pass unchanged: UTF-8 ones count as UTF-8.
      {"UTF-8 name under C",
       true,
       {"\xe3\x81\x82\xe3\x81\x84.b\t"},
       "\xe3\x81\x82\xe3\x81\x84.b" + Sp(2),
       8},
      {"UTF-8 accented name under C",
       true,
       {"\xc3\xa9t\xc3\xa9\t"},
       "\xc3\xa9t\xc3\xa9" + Sp(5),
       8},
      {"UTF-8 four-byte wide under C", true, {"\xf0\xa0\x80\x8b\t"}, "\xf0\xa0\x80\x8b" + Sp(6), 8},
      {"UTF-8 split under C", true, {"\xe3\x81", "\x82\t"}, "\xe3\x81\x82" + Sp(6), 8},
      {"UTF-8 name then Shift JIS under C",
       true,
       {"\xe6\x97\xa5\x83\xc0\t"},
       "\xe6\x97\xa5\x83\xc0" + Sp(4),
       8},
      {"Shift JIS pair whose second byte leads UTF-8",
       true,
       {"\x82\xcd\x96\xa2\t"},
       "\x82\xcd\x96\xa2" + Sp(4),
       8},
      {"Shift JIS lead E0 and up, then ASCII", true, {"\xe3\x41\t"}, "\xe3\x41" + Sp(6), 8},
      {"broken UTF-8 read as Shift JIS pair", true, {"\xe3\x81\x40\t"}, "\xe3\x81\x40" + Sp(5), 8},
      // The pair E0 80, then a lone 0x80: a C1 control.
      {"overlong form read as Shift JIS", true, {"\xe0\x80\x80\t"}, "\xe0\x80?" + Sp(5), 8},
      {"half-width kana before a second byte", true, {"\xc3\x40\t"}, "\xc3\x40" + Sp(6), 8},
      {"broken four-byte UTF-8 leaves a Shift JIS lead",
       true,
       {"\xf0\x90\x81\x41\t"},
       "\xf0\x90\x81\x41" + Sp(4),
       8},
      {"lone UTF-8 lead before a tab under C", true, {"\xe3\t"}, "\xe3" + Sp(7), 8},
  };
  for (const Case& c : cases) {
    DosColumns state = DosColumnsStart(c.shift_jis);
    std::string out;
    for (const std::string& chunk : c.chunks)
      DosColumnsFeed(&state, chunk.data(), chunk.size(), &out);
    EXPECT_EQ(out, c.shown) << c.what;
    EXPECT_EQ(state.column, c.column) << c.what;
  }
}

// Every byte but a TAB, DEL and a C1 control passes unchanged, also fed one
// byte at a time: the DEL shows as "?", and so does the 0x83 where it is no
// Shift JIS first byte (a UTF-8 console).
TEST(DosColumnsFeed, BytesWithoutTabsPassUnchanged) {
  const std::string head = "\x1b[2J\x1b[2;7H\x1b[4;36m==== KARV ====\x1b[0m\r\n\xe6\x97\xa5";
  const std::string text = head + "\x83\xc0\b\x07\x7f\x1b[?25l";
  for (bool sjis : {false, true}) {
    DosColumns state = DosColumnsStart(sjis);
    std::string out;
    for (char ch : text) DosColumnsFeed(&state, &ch, 1, &out);
    EXPECT_EQ(out, head + (sjis ? "\x83" : "?") + "\xc0\b\x07?\x1b[?25l") << sjis;
  }
}

// DEL and the C1 controls of a host name or a header (U+0080 to U+009F in
// UTF-8; under the C locale also a raw byte 0x80 to 0x9F that begins no
// whole Shift JIS character) reach the terminal as "?", one column each;
// whole Shift JIS and UTF-8 characters go out as they are.
TEST(DosColumnsFeed, ControlBytesOfNamesShowAsQuestionMarks) {
  const Case cases[] = {
      {"CSI in UTF-8",
       false,
       {"[a\xc2\x9b"
        "2J]\t"},
       "[a?2J]" + Sp(2),
       8},
      {"OSC and ST in UTF-8",
       false,
       {"\xc2\x9d"
        "0;x\xc2\x9c\t"},
       "?0;x?" + Sp(3),
       8},
      {"U+0080 in UTF-8", false, {"\xc2\x80\t"}, "?" + Sp(7), 8},
      {"no-break space stays", false, {"\xc2\xa0\t"}, "\xc2\xa0" + Sp(7), 8},
      {"raw C1 byte on a UTF-8 console",
       false,
       {"a\x9b"
        "2J\t"},
       "a?2J" + Sp(4),
       8},
      {"raw byte A0 and up stays", false, {"a\xa0\t"}, "a\xa0" + Sp(6), 8},
      {"DEL",
       false,
       {"a\x7f"
        "b\t"},
       "a?b" + Sp(5),
       8},
      {"DEL under C",
       true,
       {"a\x7f"
        "b\t"},
       "a?b" + Sp(5),
       8},
      {"raw CSI under C",
       true,
       {"'x\x9b"
        "2J'\t"},
       "'x?2J'" + Sp(2),
       8},
      {"raw OSC before a line feed under C", true, {"x\x9d\n"}, "x?\n", 0},
      {"raw 0x80 under C", true, {"\x80\t"}, "?" + Sp(7), 8},
      {"UTF-8 C1 under C",
       true,
       {"y\xc2\x9b"
        "2J\t"},
       "y?2J" + Sp(4),
       8},
      {"Shift JIS pair with a C1 first byte stays", true, {"\x9b\x40\t"}, "\x9b\x40" + Sp(6), 8},
      {"the program's Shift JIS stays",
       true,
       {"\x82\xcd\x96\xa2\x83\x54\x83\x7c\x81\x5b\x83\x67\t"},
       "\x82\xcd\x96\xa2\x83\x54\x83\x7c\x81\x5b\x83\x67" + Sp(4),
       16},
      {"Shift JIS pair split over two calls", true, {"\x9b", "\x40\t"}, "\x9b\x40" + Sp(6), 8},
      {"C1 byte split from what follows", true, {"\x9b", "2J\t"}, "?2J" + Sp(5), 8},
      {"UTF-8 C1 split over two calls", false, {"\xc2", "\x9b\t"}, "?" + Sp(7), 8},
      // Inside an escape sequence of the program's nothing is changed.
      {"sequence bytes stay", false, {"\x1b[1;5H\t"}, "\x1b[1;5H" + Sp(4), 8},
  };
  for (const Case& c : cases) {
    DosColumns state = DosColumnsStart(c.shift_jis);
    std::string out;
    for (const std::string& chunk : c.chunks)
      DosColumnsFeed(&state, chunk.data(), chunk.size(), &out);
    EXPECT_EQ(out, c.shown) << c.what;
    EXPECT_EQ(state.column, c.column) << c.what;
  }
}

// The bytes of a character not yet whole wait for what follows; at the end
// of the output they go out as a broken character's would.
TEST(DosColumnsFeed, HeldBytesGoOutAtTheEnd) {
  struct End {
    bool shift_jis;
    std::string fed;
    std::string before_end;
    std::string after_end;
  } cases[] = {
      {true, "a\x9b", "a", "a?"},     {true, "a\x83", "a", "a?"},
      {true, "a\xe3", "a", "a\xe3"},  {false, "a\xe6\x97", "a", "a\xe6\x97"},
      {false, "a\xc2", "a", "a\xc2"}, {true, "ab", "ab", "ab"},
  };
  for (const End& c : cases) {
    DosColumns state = DosColumnsStart(c.shift_jis);
    std::string out;
    DosColumnsFeed(&state, c.fed.data(), c.fed.size(), &out);
    EXPECT_EQ(out, c.before_end) << c.fed;
    DosColumnsEnd(&state, &out);
    EXPECT_EQ(out, c.after_end) << c.fed;
    DosColumnsEnd(&state, &out);
    EXPECT_EQ(out, c.after_end) << c.fed;  // nothing twice
  }
}

}  // namespace
}  // namespace karv
