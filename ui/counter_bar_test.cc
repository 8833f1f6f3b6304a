/*
 * Checks the star count, the scale lines and the exact bytes of drawing and clearing the two-line
 * progress display. StarText is tested directly through a helper, while the drawing tests use a
 * fixture that sends the output to a SimPlatform. The expected strings include the closing cursor
 * moves, because the next draw relies on them.
 */
#include "ui/counter_bar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

// The buffer starts full of 'x', so the length is right only if StarText writes its own NUL. With
// 51 stars that NUL takes the last of the 52 bytes.
size_t Stars(uint64_t done, uint64_t all) {
  char out[kStarTextSize];
  std::memset(out, 'x', sizeof out);
  const char* text = StarText(done, all, out);
  EXPECT_EQ(text, out);
  size_t n = std::strlen(out);
  EXPECT_EQ(std::string(out), std::string(n, '*'));
  return n;
}

TEST(StarText, CountsFollowTheScale) {
  struct Case {
    uint64_t done, all;
    size_t stars;
  };
  // A star is counted for each whole step from 0 up to done / all * 50. So 20/100 gives 10 and 11
  // stars, 1/3 gives 16.67 and 17, and 0x7FFFFFFF/0xFFFFFFFF falls just short of 25 and gives 25.
  const Case cases[] = {
      {0, 100, 1},
      {1, 100, 1},
      {2, 100, 2},
      {20, 100, 11},
      {50, 100, 26},
      {99, 100, 50},
      {100, 100, 51},
      {1, 3, 17},
      {0, 1048576, 1},
      {1048576, 1048576, 51},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 51},
      {0x7FFFFFFFu, 0xFFFFFFFFu, 25},
      // A ratio above 1 (a damaged set in combine) stops at the full bar.
      {101, 100, 51},
      {0xFFFFFFFFu, 1, 51},
      // Nothing to copy counts as complete.
      {0, 0, 51},
      {5, 0, 51},
  };
  for (const Case& c : cases) EXPECT_EQ(Stars(c.done, c.all), c.stars) << c.done << "/" << c.all;
}

TEST(CounterBar, ScaleLinesPutTheFirstStarUnderZero) {
  const char* divide = CounterScaleLine(CounterEngine::Divide);
  const char* combine = CounterScaleLine(CounterEngine::Combine);
  EXPECT_STREQ(divide,
               "Divided   /All    bytes 0---+---20----+---40----+---60----+---80----+--100\n");
  EXPECT_STREQ(combine,
               "Combined  /All    bytes 0---+---20----+---40----+---60----+---80----+--100\n");
  // A bar line has 10 + 1 + 10 + 3 characters before its first star, which is therefore at index
  // 24.
  EXPECT_EQ(std::strchr(divide, '0') - divide, 24);
  EXPECT_EQ(std::strchr(combine, '0') - combine, 24);
}

// Each test gets a new fixture and so starts with its own platform and empty output.
class CounterBarDraw : public ::testing::Test {
 protected:
  void SetUp() override { SetPlatform(&sim_); }
  SimPlatform sim_;
};

TEST_F(CounterBarDraw, FirstDrawOfAMegabytePiece) {
  DrawCounterBar(0, 1048576, 0, 3000000);
  EXPECT_EQ(sim_.Output(),
            "         0/   1048576   *\n"
            "         0/   3000000   *\r\x1b[1A");
}

TEST_F(CounterBarDraw, LinesOfAllWidths) {
  // Half done is step 25 and so 26 stars; 4294967295 fills its ten columns without padding.
  DrawCounterBar(524288, 1048576, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(sim_.Output(), "    524288/   1048576   " + std::string(26, '*') + "\n" +
                               "4294967295/4294967295   " + std::string(51, '*') + "\r\x1b[1A");
}

TEST_F(CounterBarDraw, EmptyFileDrawsAFullFileLine) {
  DrawCounterBar(0, 1024, 0, 0);
  EXPECT_EQ(sim_.Output(),
            "         0/      1024   *\n"
            "         0/         0   " +
                std::string(51, '*') + "\r\x1b[1A");
}

TEST_F(CounterBarDraw, ClearBlanksThreeLinesUpwards) {
  struct Case {
    CounterEngine engine;
    size_t blanks;
  };
  // The two engines blank different widths, so each has its own expected count.
  const Case cases[] = {{CounterEngine::Divide, 76}, {CounterEngine::Combine, 77}};
  for (const Case& c : cases) {
    // Both cases share one fixture; without this the second would also see the first one's output.
    sim_.TakeOutput();
    ClearCounterBar(c.engine);
    const std::string line = std::string(c.blanks, ' ') + "\r\x1bM";
    EXPECT_EQ(sim_.Output(), "\n" + line + line + line);
  }
}

}  // namespace
}  // namespace karv
