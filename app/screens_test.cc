/*
 * Captures each screen's output through SimPlatform and checks its layout: line counts, exact
 * passages and the width of the version screen.
 */
#include "app/screens.h"

#include <gtest/gtest.h>

#include "platform/sim_platform.h"

namespace karv {
namespace {

// Counts newlines, so the 18 text lines and the two empty ones, each from a doubled newline, make
// 20.
TEST(Screens, UsageIsEighteenLinesAndTwoEmptyOnes) {
  SimPlatform sim;
  ShowUsage();
  std::string out = sim.TakeOutput();
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 20u);
  EXPECT_NE(out.find("(for MO)\n\n"), std::string::npos);
  EXPECT_NE(out.find("(A little fast)\n\n"), std::string::npos);
  EXPECT_NE(out.find("            -1\x81\x60"
                     "9:Divide size  100-900kbyte\n"),
            std::string::npos);
}

TEST(Screens, VersionFixedLinesAndNoticesFitTheWidth) {
  SimPlatform sim;
  ShowVersion();
  std::string out = sim.TakeOutput();
  // Holds the version, build date and time literally, so a change to the build stamp has to be
  // made here too.
  const std::string head =
      "\n=============================================\n"
      "KARV        Version 1.38 beta    Feb 12 1996\n"
      "\t  \t\t \t    01:22:20\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_NE(out.find("    Include Program Version  : WQ4      [Dir. Browser] Ver1.94 \n"
                     "                             : VODARN   [Fast AccessR] Ver0.20 \n"
                     "                             : ZEK      [Self Const.R] Ver0.32\n\n"),
            std::string::npos);
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    // The module lines are exempt because they are wider by design: the first takes 31 + 9 + 14 +
    // 1 + 8 = 63 characters.
    if (line.find("Include") == std::string::npos &&
        line.find("                             : ") != 0) {
      EXPECT_LE(line.size(), 45u) << line;
    }
    // Steps past the newline; the one ending the last line brings start to out.size() and stops
    // the loop.
    start = end + 1;
  }
}

}  // namespace
}  // namespace karv
