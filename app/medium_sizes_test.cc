#include "app/medium_sizes.h"

#include <gtest/gtest.h>

#include <string>

namespace karv {
namespace {

TEST(MediumOfLetter, EitherCaseOfTheTablesLettersOnly) {
  const struct {
    char letter;
    int entry;  // -1: no size letter
  } cases[] = {{'F', 0},  {'f', 0},  {'1', 1},  {'9', 9},   {'M', 10}, {'m', 10}, {'H', 11},
               {'h', 11}, {'A', 12}, {'a', 12}, {'O', 13},  {'o', 13}, {'W', 14}, {'w', 14},
               {'0', -1}, {'D', -1}, {'C', -1}, {'\0', -1}, {'-', -1}, {'G', -1}, {'B', -1}};
  for (const auto& c : cases) {
    const MediumSize* m = MediumOfLetter(c.letter);
    if (c.entry < 0) {
      EXPECT_EQ(m, nullptr) << c.letter;
    } else {
      EXPECT_EQ(m, &kMediumSizes[c.entry]) << c.letter;
    }
  }
}

// Entry 0 alone sizes by the free area; the others grow, and every one is
// on a usage line: its own or the one before it.
TEST(MediumSizes, FreeAreaFirstThenGrowingSizes) {
  EXPECT_EQ(kMediumSizes[0].kilobytes, 0u);
  ASSERT_NE(kMediumSizes[0].usage, nullptr);
  for (int i = 1; i < kMediumSizeCount; ++i) {
    EXPECT_GT(kMediumSizes[i].kilobytes, kMediumSizes[i - 1].kilobytes) << i;
  }
  int lines = 0;
  for (const MediumSize& m : kMediumSizes) lines += m.usage != nullptr;
  EXPECT_EQ(lines, 5);
  EXPECT_EQ(std::string(kMediumSizes[3].menu_text), "300kbyte");
}

}  // namespace
}  // namespace karv
