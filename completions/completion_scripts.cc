/*
 * Builds the completion scripts for bash, zsh and fish from one fixed template each, whose @KEY@
 * marks are replaced by words from the option and size tables. Each public function starts with
 * the shared values of CommonFills, adds those of its own shell and hands both to Fill. A mark
 * with no entry in that list stays in the script as it is, so a new mark needs a new entry too.
 */
#include "completions/completion_scripts.h"

#include <cctype>
#include <utility>
#include <vector>

#include "completions/completion_words.h"

namespace karv {
namespace {

using Fills = std::vector<std::pair<std::string, std::string>>;

// Puts each value in place of its @KEY@ in the template.
std::string Fill(std::string text, const Fills& fills) {
  // The pairs are applied in order, so a mark inside an inserted value is still replaced if its
  // key comes later in the list. The search goes on behind the inserted value, so a value that
  // holds its own mark cannot loop for ever.
  for (const auto& [key, value] : fills) {
    const std::string mark = "@" + key + "@";
    for (size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

// "--test|--list": a shell's case pattern of the options (one that matches
// no word when there are none, as a pattern cannot be empty).
std::string Alternatives(const std::vector<std::string>& names, const std::string& separator) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += separator;
    text += "--" + name;
  }
  // No key is called none, so Fill leaves this text alone.
  return text.empty() ? "--@none@" : text;
}

// The size letters as single words ("F 1 ... W"), and a bracket class of
// them in both cases, since the letters count in lower case too.
std::string SpacedLetters() {
  std::string text;
  for (char c : SizeLetters()) {
    if (!text.empty()) text += ' ';
    text += c;
  }
  return text;
}

std::string LetterClass() {
  std::string both = SizeLetters();
  for (char c : SizeLetters()) {
    // Digits have no second case and are not added again: F and 1 would give "F1f". The cast is
    // needed because isupper is undefined for negative char values.
    if (std::isupper(static_cast<unsigned char>(c))) both += static_cast<char>(std::tolower(c));
  }
  return both;
}

// A template need not use each of these: a key whose mark is absent changes nothing.
Fills CommonFills() {
  return {
      {"LONG", JoinWords(LongOptionWords())},
      {"SIZES", JoinWords(SizeValueWords())},
      {"LETTER_WORDS", JoinWords(SizeLetterWords())},
      {"LETTERS", SpacedLetters()},
      {"LETTER_CLASS", LetterClass()},
  };
}

// The loop counts the ordinary arguments, which decide between source file, folder and option
// letters. For "--size" "=" "1M" the option is not counted, and the "=" then skips the word after
// it, so the count stays 0. When "--size=1" comes as one word, the prefix "--size=" is cut off for
// matching and put back on each candidate. For the option letters the typed text itself is the
// prefix, so "-" offers "-" plus one letter. A lone candidate ending in "=" gets no space, so that
// the value can follow directly.
const char kBashTemplate[] =
    R"bash(# bash completion for karv                                -*- shell-script -*-
# Generated from karv's tables of long options and medium sizes.

# _karv_words PREFIX VALUE WORDS: the words that start with VALUE, after PREFIX.
_karv_words()
{
    COMPREPLY=($(compgen -P "$1" -W "$3" -- "$2"))
}

# _karv_files PREFIX VALUE -f|-d: the files (or folders) that start with VALUE.
_karv_files()
{
    local IFS=$'\n'
    if [[ -z $1 ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen "$3" -- "$2"))
    else
        COMPREPLY=($(compgen -P "$1" "$3" -- "$2"))
    fi
}

_karv()
{
    local cur=${COMP_WORDS[COMP_CWORD]} before=""
    local option="" value="" prefix="" word i ordinary=0 ended=0
    COMPREPLY=()
    ((COMP_CWORD >= 1)) && before=${COMP_WORDS[COMP_CWORD-1]}
    # The ordinary arguments before the word completed. With "=" in
    # COMP_WORDBREAKS "--size=1M" comes as "--size" "=" "1M": the "=" and
    # the word after it belong to the word before.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == "=" ]]; then
            ((i + 1 < COMP_CWORD)) && ((i++))
            continue
        fi
        if ((!ended)) && [[ $word == --* ]]; then
            case $word in
                --) ended=1 ;;
                @NEXT_WORD@)
                    # the value is the next word, unless it comes after "="
                    if ((i + 1 < COMP_CWORD)) && [[ ${COMP_WORDS[i+1]} != "=" &&
                        ${COMP_WORDS[i+1]} != --* ]]; then
                        ((i++))
                    fi
                    ;;
            esac
            continue
        fi
        ((ordinary++))
    done

    # An option's value: after "=" (split off or in the word) or, for the
    # options that take the next word, after the option.
    if [[ $cur == "=" ]] && ((COMP_CWORD >= 2)); then
        option=$before cur=""
    elif [[ $before == "=" ]] && ((COMP_CWORD >= 3)); then
        option=${COMP_WORDS[COMP_CWORD-2]}
    elif ((!ended)) && [[ $cur == --*=* ]]; then
        option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}
    elif ((!ended)); then
        case $before in
            @NEXT_WORD@) option=$before ;;
        esac
    fi
    if [[ -n $option && $option == --* ]]; then
        case $option in
            @SIZE_OPTIONS@) _karv_words "$prefix" "$cur" "@SIZES@" ;;
            @FILE_OPTIONS@) _karv_files "$prefix" "$cur" -f ;;
        esac
        return 0
    fi

    if ((!ended)) && [[ $cur == --* ]]; then
        _karv_words "" "$cur" "@LONG@"
        [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return 0
    fi
    case $ordinary in
        0) _karv_files "" "$cur" -f ;;
        1) _karv_files "" "$cur" -d ;;
        2)
            # The option string: one size letter more, unless it has one.
            [[ -z $cur ]] && cur=-
            if [[ $cur == -* && $cur != *[@LETTER_CLASS@]* ]]; then
                _karv_words "$cur" "" "@LETTERS@"
            fi
            ;;
    esac
    return 0
}
complete -F _karv karv
)bash";

// The options mark shares its line with the first positional argument because each option line
// brings its own line end. A line end after the mark would leave a blank line and cut the
// _arguments command short.
const char kZshTemplate[] = R"zsh(#compdef karv
# Generated from karv's tables of long options and medium sizes.

local context state state_descr line
typeset -A opt_args

_arguments -S \
@ZSH_OPTIONS@  '1:source file or first piece:_files' \
  '2:target folder:_files -/' \
  '3:option letters:->letters' && return 0

case $state in
  letters)
    compadd -- @LETTER_WORDS@
    ;;
esac
)zsh";

// The count starts at the second token, as the first is the command itself. @FISH_NEXT_WORD@ must
// stand before the '--*' case, since fish runs the first case that matches and the general one
// would not set skip. With a count of 0 no rule is given, which leaves fish's own file completion
// in place; from 3 on, -x turns it off.
const char kFishTemplate[] = R"fish(# fish completion for karv
# Generated from karv's tables of long options and medium sizes.

# How many ordinary arguments stand before the token completed.
function __karv_ordinary_count
    set -l n 0
    set -l ended 0
    set -l skip 0
    for word in (commandline -opc)[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        if test $ended = 0
            switch $word
                case --
                    set ended 1
                    continue
@FISH_NEXT_WORD@                case '--*'
                    continue
            end
        end
        set n (math $n + 1)
    end
    echo $n
end

@FISH_OPTIONS@complete -c karv -n 'test (__karv_ordinary_count) -eq 1' -x -a '(__fish_complete_directories (commandline -ct))'
complete -c karv -n 'test (__karv_ordinary_count) -eq 2' -x -a '@LETTER_WORDS@'
complete -c karv -n 'test (__karv_ordinary_count) -ge 3' -x
)fish";

std::string ZshOptionSpecs() {
  std::string option_lines;
  for (const std::string& word : LongOptionWords()) {
    const bool equals_only = word.back() == '=';
    // Takes off the leading "--" and a closing "=": "--size=" has 7 characters, so 4 are kept from
    // position 2, giving "size".
    const std::string name = word.substr(2, equals_only ? word.size() - 3 : std::string::npos);
    std::string option_line;
    switch (ValueOfOption(name.c_str())) {
      case OptionValue::kNone:
        option_line = "--" + name;
        break;
      case OptionValue::kSize:
        // In an _arguments spec "=-" accepts the value only in the same word after "=", while "="
        // accepts it in the next word as well.
        option_line = "--" + name + (equals_only ? "=-" : "=") + ":size:(" +
                      JoinWords(SizeValueWords()) + ")";
        break;
      case OptionValue::kFile:
        option_line = "--" + name + (equals_only ? "=-" : "=") + ":first piece:_files";
        break;
      case OptionValue::kNumber:
        // The single space as the action makes zsh show the message "number" without offering
        // matches.
        option_line = "--" + name + (equals_only ? "=-" : "=") + ":number: ";
        break;
    }
    // The quotes keep the spec one shell word, and the backslash carries the command on to the
    // next line.
    option_lines += "  '" + option_line + "' \\\n";
  }
  return option_lines;
}

std::string FishOptionLines() {
  std::string lines;
  for (const std::string& word : LongOptionWords()) {
    const bool equals_only = word.back() == '=';
    const std::string name = word.substr(2, equals_only ? word.size() - 3 : std::string::npos);
    std::string line = "complete -c karv -l " + name;
    // In fish -x asks for a value and offers no files, so a number gets no candidates at all. -r
    // -F asks for one and offers files even where another rule has turned them off.
    switch (ValueOfOption(name.c_str())) {
      case OptionValue::kNone:
        break;
      case OptionValue::kSize:
        line += " -x -a '" + JoinWords(SizeValueWords()) + "'";
        break;
      case OptionValue::kFile:
        line += " -r -F";
        break;
      case OptionValue::kNumber:
        line += " -x";
        break;
    }
    lines += line + "\n";
  }
  return lines;
}

// Writes one case for each option that takes the next word as its value. The continue belongs to
// the for loop of the template, so neither the option nor the value skipped in the next round is
// counted. "--size=1M" is not equal to a bare name and falls to the '--*' case, which skips
// nothing more.
std::string FishNextWordCases() {
  std::string text;
  for (const std::string& name : NextWordOptionNames()) {
    text += "                case --" + name + "\n";
    text += "                    set skip 1\n";
    text += "                    continue\n";
  }
  return text;
}

}  // namespace

std::string BashCompletionScript() {
  Fills fills = CommonFills();
  // The "|" makes each list a single case pattern, so these marks can only stand where bash
  // expects a pattern.
  fills.push_back({"NEXT_WORD", Alternatives(NextWordOptionNames(), "|")});
  fills.push_back({"SIZE_OPTIONS", Alternatives(OptionNamesWithValue(OptionValue::kSize), "|")});
  fills.push_back({"FILE_OPTIONS", Alternatives(OptionNamesWithValue(OptionValue::kFile), "|")});
  return Fill(kBashTemplate, fills);
}

std::string ZshCompletionScript() {
  Fills fills = CommonFills();
  // The size words are already inside these lines, so the template needs no mark for them.
  fills.push_back({"ZSH_OPTIONS", ZshOptionSpecs()});
  return Fill(kZshTemplate, fills);
}

std::string FishCompletionScript() {
  Fills fills = CommonFills();
  fills.push_back({"FISH_OPTIONS", FishOptionLines()});
  fills.push_back({"FISH_NEXT_WORD", FishNextWordCases()});
  return Fill(kFishTemplate, fills);
}

}  // namespace karv
