/*
 * Holds the word lists to literal expected words and also to the tables they are built from. The
 * literals catch a changed spelling or order, while the table checks send words back through
 * ParseSizeValue and MediumOfLetter, so that what is offered is also what the parsers accept. A
 * new option or medium size therefore needs its literals here updated.
 */
#include "completions/completion_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/long_options.h"
#include "app/medium_sizes.h"

namespace karv {
namespace {

using Words = std::vector<std::string>;

TEST(LongOptionWords, EveryOptionOnceAnEqualsOnlyValueKeptInItsWord) {
  EXPECT_EQ(LongOptionWords(), (Words{"--help", "--version", "--size=", "--test", "--list", "--dos",
                                      "--recovery=", "--json", "--repair", "--verify", "--name="}));
  EXPECT_EQ(LongOptionWords().size(), static_cast<size_t>(kLongOptionCount));
}

TEST(ValueOfOption, ReadFromHowTheValueIsWritten) {
  const struct {
    const char* name;
    OptionValue value;
  } cases[] = {{"help", OptionValue::kNone},       {"version", OptionValue::kNone},
               {"dos", OptionValue::kNone},        {"size", OptionValue::kSize},
               {"test", OptionValue::kFile},       {"list", OptionValue::kFile},
               {"recovery", OptionValue::kNumber}, {"repair", OptionValue::kFile},
               {"verify", OptionValue::kNone},     {"nosuch", OptionValue::kNone}};
  // "nosuch" is in no table row and takes the path of a failed lookup, which must end in kNone.
  for (const auto& c : cases) EXPECT_EQ(ValueOfOption(c.name), c.value) << c.name;
  EXPECT_EQ(OptionNamesWithValue(OptionValue::kSize), Words{"size"});
  EXPECT_EQ(OptionNamesWithValue(OptionValue::kFile), (Words{"test", "list", "repair"}));
  EXPECT_EQ(NextWordOptionNames(), (Words{"test", "list", "repair"}));
}

// Every --size value the completion offers is the size its letter gives.
TEST(SizeValueWords, TheMediumSizesInKilobytesAsSizeTakesThem) {
  const Words words = SizeValueWords();
  // One word fewer than the table has rows, since the row with zero kilobytes yields none.
  ASSERT_EQ(words.size(), static_cast<size_t>(kMediumSizeCount - 1));
  for (size_t i = 0; i < words.size(); ++i) {
    uint64_t bytes = 0;
    ASSERT_TRUE(ParseSizeValue(words[i].c_str(), &bytes)) << words[i];
    // The row without a size is the first, so word i belongs to row i + 1: "100K" must parse to
    // 100 * 1024 = 102400 bytes, the size of row 1.
    EXPECT_EQ(bytes, uint64_t{kMediumSizes[i + 1].kilobytes} * 1024) << words[i];
  }
  EXPECT_EQ(words.front(), "100K");
  EXPECT_EQ(words.back(), "230000K");
}

TEST(SizeLetterWords, EveryLetterOfTheTableInItsOrder) {
  EXPECT_EQ(SizeLetters(), "F123456789MHAOW");
  const Words words = SizeLetterWords();
  ASSERT_EQ(words.size(), static_cast<size_t>(kMediumSizeCount));
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i], std::string("-") + kMediumSizes[i].letter);
    // Comparing addresses asks for the very same row, so two rows sharing a letter would fail
    // here.
    EXPECT_EQ(MediumOfLetter(words[i][1]), &kMediumSizes[i]);
  }
  EXPECT_EQ(JoinWords({"a", "b", "c"}), "a b c");
  EXPECT_EQ(JoinWords({}), "");
}

}  // namespace
}  // namespace karv
