#ifndef KARV_COMPLETIONS_COMPLETION_WORDS_H_
#define KARV_COMPLETIONS_COMPLETION_WORDS_H_

#include <string>
#include <vector>

namespace karv {

/// The words the shells' completions offer, each list read from the table
/// the command line reads, so a new option or size reaches every shell.

/// Every long option as it is typed: "--help", "--test" (its value follows
/// as the next word or after "="), "--size=" (its value only after "=").
std::vector<std::string> LongOptionWords();

/// What the value of a long option is, read from how its refusal writes it
/// ("--size=SIZE", "--test FIRST-PIECE", "--recovery=N").
enum class OptionValue {
  kNone,    ///< a flag
  kSize,    ///< a size: the medium sizes are offered
  kFile,    ///< a piece: files are offered
  kNumber,  ///< a count: nothing is offered
};
OptionValue ValueOfOption(const char* name);

/// The long options (without the leading "--") whose value is of this kind.
std::vector<std::string> OptionNamesWithValue(OptionValue value);

/// The long options whose value may also be the next word ("--test PIECE").
std::vector<std::string> NextWordOptionNames();

/// The --size values of the medium sizes ("100K" ... "230000K"), in the
/// table's order; the free-area entry has none.
std::vector<std::string> SizeValueWords();

/// The option string's size letters as words: "-F", "-1" ... "-W".
std::vector<std::string> SizeLetterWords();

/// The size letters in one text: "F123456789MHAOW".
std::string SizeLetters();

/// The words joined by one blank.
std::string JoinWords(const std::vector<std::string>& words);

}  // namespace karv

#endif  // KARV_COMPLETIONS_COMPLETION_WORDS_H_
