/*
 * Turns the option table and the medium size table into the word lists the shells are offered. An
 * option's kind of value is not stored as such: ValueOfOption looks up the row by name and judges
 * by how its form text ends, and OptionNamesWithValue puts that question to each row in turn. The
 * lists keep their table's order, and nothing is remembered between calls.
 */
#include "completions/completion_words.h"

#include <cstring>

#include "app/long_options.h"
#include "app/medium_sizes.h"

namespace karv {
namespace {

const LongOptionEntry* EntryOf(const char* name) {
  for (const LongOptionEntry& option : kLongOptions) {
    if (std::strcmp(option.name, name) == 0) return &option;
  }
  return nullptr;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size check must come first: for a text shorter than the ending the unsigned subtraction
  // would wrap, and compare would throw on that position.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

OptionValue ValueOfOption(const char* name) {
  const LongOptionEntry* option = EntryOf(name);
  // An unknown name gives the same answer as a flag, so the null entry is never read through.
  if (option == nullptr || option->kind == LongValueKind::None) return OptionValue::kNone;
  const std::string form = option->form;
  // The form "--test FIRST-PIECE" fails the first check and passes the second, giving kFile; a
  // value with neither ending falls through to kNumber.
  if (EndsWith(form, "SIZE")) return OptionValue::kSize;
  if (EndsWith(form, "PIECE")) return OptionValue::kFile;
  return OptionValue::kNumber;
}

std::vector<std::string> OptionNamesWithValue(OptionValue value) {
  std::vector<std::string> names;
  for (const LongOptionEntry& option : kLongOptions) {
    if (ValueOfOption(option.name) == value) names.push_back(option.name);
  }
  return names;
}

std::vector<std::string> NextWordOptionNames() {
  std::vector<std::string> names;
  for (const LongOptionEntry& option : kLongOptions) {
    if (option.kind == LongValueKind::EqualsOrNext) names.push_back(option.name);
  }
  return names;
}

std::vector<std::string> LongOptionWords() {
  std::vector<std::string> words;
  for (const LongOptionEntry& option : kLongOptions) {
    std::string word = std::string("--") + option.name;
    // Only this kind has its value in the same word: the cursor stays there.
    if (option.kind == LongValueKind::Equals) word += "=";
    words.push_back(word);
  }
  return words;
}

std::vector<std::string> SizeValueWords() {
  std::vector<std::string> words;
  for (const MediumSize& m : kMediumSizes) {
    // A kilobyte of a size letter is 1024 bytes, as "K" is to --size.
    if (m.kilobytes != 0) words.push_back(std::to_string(m.kilobytes) + "K");
  }
  return words;
}

std::vector<std::string> SizeLetterWords() {
  std::vector<std::string> words;
  for (const MediumSize& m : kMediumSizes) words.push_back(std::string("-") + m.letter);
  return words;
}

std::string SizeLetters() {
  std::string letters;
  for (const MediumSize& m : kMediumSizes) letters += m.letter;
  return letters;
}

std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) {
    // Set before each word once there is text, the blank never leads or trails.
    if (!text.empty()) text += ' ';
    text += w;
  }
  return text;
}

}  // namespace karv
