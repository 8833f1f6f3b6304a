#include "completions/completion_scripts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>

#include "completions/completion_words.h"

namespace karv {
namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// word stands in text with no letter or digit on either side.
bool HasWord(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !IsWordChar(text[at - 1])) && (end == text.size() || !IsWordChar(text[end])))
      return true;
  }
  return false;
}

// The scripts carry every word of the tables and no placeholder left open.
TEST(CompletionScripts, EveryWordOfTheTablesAndNoMarkLeft) {
  const struct {
    const char* shell;
    std::string text;
  } scripts[] = {{"bash", BashCompletionScript()},
                 {"zsh", ZshCompletionScript()},
                 {"fish", FishCompletionScript()}};
  for (const auto& s : scripts) {
    EXPECT_FALSE(std::regex_search(s.text, std::regex("@[A-Z_]+@"))) << s.shell;
    EXPECT_EQ(s.text.back(), '\n') << s.shell;
    for (const std::string& w : SizeValueWords()) {
      EXPECT_TRUE(HasWord(s.text, w)) << s.shell << " " << w;
    }
    // bash adds a letter to the option string typed so far, the others
    // offer the option string of one letter.
    for (const std::string& w : SizeLetterWords()) {
      const std::string offered = s.shell == std::string("bash") ? w.substr(1) : w;
      EXPECT_TRUE(HasWord(s.text, offered)) << s.shell << " " << offered;
    }
  }
  EXPECT_NE(scripts[0].text.find(JoinWords(LongOptionWords())), std::string::npos);
  EXPECT_NE(scripts[0].text.find("complete -F _karv karv\n"), std::string::npos);
  EXPECT_EQ(scripts[1].text.rfind("#compdef karv\n", 0), 0u);
  for (const std::string& w : LongOptionWords()) {
    const std::string name = w.substr(2, w.back() == '=' ? w.size() - 3 : std::string::npos);
    EXPECT_NE(scripts[1].text.find("'--" + name), std::string::npos) << name;
    EXPECT_NE(scripts[2].text.find("complete -c karv -l " + name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace karv
