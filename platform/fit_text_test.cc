/*
 * Runs a table of texts, widths and console kinds through FitTail and compares each result with
 * the expected bytes. Many rows sit at an edge: a text one column over its field, marks of no
 * width, double-byte pairs read under both consoles.
 */
#include "platform/fit_text.h"

#include <gtest/gtest.h>

#include <string>

namespace karv {
namespace {

struct Case {
  const char* what;
  std::string text;
  int columns;
  bool utf8_console;
  std::string shown;
};

TEST(FitTail, ShowsTheWholeTextOrDotsAndATailOfWholeCharacters) {
  // Each takes three bytes and two columns, so with "A:\" before them the text is 9 columns wide.
  // In a field of 8 the room after the dots is 5, which holds two of them and leaves a column
  // unused.
  const std::string wide = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // three wide characters
  const Case cases[] = {
      {"fits", "A:\\home\\me", 26, true, "A:\\home\\me"},
      {"exactly fits", std::string(26, 'x'), 26, false, std::string(26, 'x')},
      {"one too many", std::string(27, 'x'), 26, false, "..." + std::string(23, 'x')},
      {"long path", "A:\\" + std::string(100, 'y') + "\\end", 26, true,
       "..." + std::string(19, 'y') + "\\end"},
      {"wide characters fit", "A:\\" + wide, 9, true, "A:\\" + wide},
      {"wide characters by columns", "A:\\" + wide, 8, true, "...\xe6\x9c\xac\xe8\xaa\x9e"},
      {"no half of a wide character", "A:\\xx\xe6\x97\xa5\xe6\x9c\xac", 6, false,
       "...\xe6\x9c\xac"},
      {"accented letters", "\xc3\xa9t\xc3\xa9-caf\xc3\xa9", 6, true, "...af\xc3\xa9"},
      {"combining mark kept with its letter", "xxxxe\xcc\x81", 4, true, "...e\xcc\x81"},
      {"no mark on the dots", "xxxxe\xcc\x81", 3, true, "..."},
      {"tab", "a\tb", 10, true, "a?b"},
      {"escape", "a\x1b[2Jb", 10, false, "a?[2Jb"},
      {"control bytes in the tail", std::string(30, 'z') + "\x01\x7f", 6, true, "...z??"},
      {"Shift JIS pair kept whole", "abcdefg\x83\x40\x83\x40", 6, false, "...\x83\x40"},
      {"raw bytes one column each", "abcdefg\x83\x40\x83\x40", 6, true, "...\x40\x83\x40"},
      {"UTF-8 name on a Shift JIS console", "ab/" + wide, 7, false, "...\xe6\x9c\xac\xe8\xaa\x9e"},
      {"no room for the dots", "abcdef", 2, true, ".."},
  };
  // EXPECT_EQ lets the remaining rows run after one fails, and c.what names the row that did.
  for (const Case& c : cases) {
    EXPECT_EQ(FitTail(c.text, c.columns, c.utf8_console), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace karv
