/*
 * Splits a command line into long options and ordinary arguments, and checks that they fit
 * together. SplitLongOptions walks the line once: an option is looked up in kLongOptions, its
 * value goes through TakeValue into LongOptions, and the rest lands in out->argv in order.
 * Combinations are checked after the walk, because the command that CommandOfArguments finds
 * depends on the ordinary arguments as a whole. The refusal text is that of the first problem met;
 * the walk still runs to the end, so the caller has the ordinary arguments and the kind of run
 * either way.
 */
#include "app/long_options.h"

#include <cstring>

#include "app/divided_name.h"
#include "app/plain_name.h"
#include "base/path_text.h"
#include "pieceset/extension_record.h"
#include "pieceset/piece_header.h"

namespace karv {

// The cast comes before the multiplication, so the product is worked out in 64 bits.
const uint64_t kMaxSizeOptionBytes = static_cast<uint64_t>(kMaxPieceKb) * 1024;

// Names stand without their dashes. The third field is the form quoted when a value is missing, so
// it is empty for options that take none. A new entry also needs a branch in TakeValue, or it is
// accepted without effect, and kLongOptionCount must match the table.
const LongOptionEntry kLongOptions[kLongOptionCount] = {
    {"help", LongValueKind::None, ""},
    {"version", LongValueKind::None, ""},
    {"size", LongValueKind::Equals, "--size=SIZE"},
    {"test", LongValueKind::EqualsOrNext, "--test FIRST-PIECE"},
    {"list", LongValueKind::EqualsOrNext, "--list FIRST-PIECE"},
    {"dos", LongValueKind::None, ""},
    {"recovery", LongValueKind::Equals, "--recovery=N"},
    {"json", LongValueKind::None, ""},
    {"repair", LongValueKind::EqualsOrNext, "--repair FIRST-PIECE"},
    {"verify", LongValueKind::None, ""},
    {"exec", LongValueKind::Equals, "--exec=CMD"},
    {"name", LongValueKind::Equals, "--name=NAME"},
    {"add-recovery", LongValueKind::Equals, "--add-recovery=N"},
    {"resume", LongValueKind::None, ""},
};

namespace {

constexpr char kSeeHelp[] = " (see karv --help)";

// The constant false lets a check return the call directly, and lets the walk write refused =
// !Refuse(...).
bool Refuse(std::string* refusal, const std::string& what) {
  *refusal = "karv: " + what + kSeeHelp;
  return false;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

bool StartsWithDashes(const char* arg) { return arg[0] == '-' && arg[1] == '-'; }

// Multiplies with saturation, so an overlong number reads as too large.
uint64_t TimesSaturating(uint64_t a, uint64_t b) {
  // The rounded-down quotient is the largest b whose product still fits; the test for 0 keeps the
  // division defined.
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

bool ParseRecovery(const std::string& text, int* n) {
  // Three digits at most keep v below 1000, so it cannot overflow. Signs and spaces fail as
  // non-digits, while leading zeros pass: "007" is 7. On failure *n keeps its value.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int v = 0;
  for (char c : text) v = v * 10 + (c - '0');
  if (v < 1 || v > kRecoveryCountMax) return false;
  *n = v;
  return true;
}

// Takes a well-formed option's value into the record; false with the
// refusal for a value it does not accept.
bool TakeValue(const LongOptionEntry& option, const std::string& value, LongOptions* out,
               std::string* refusal) {
  const std::string name = std::string("--") + option.name;
  if (std::strcmp(option.name, "size") == 0) {
    uint64_t bytes = 0;
    // A zero with a unit, such as "0K", is refused like a plain 0.
    if (!ParseSizeValue(value.c_str(), &bytes) || bytes == 0) {
      return Refuse(refusal, "bad value " + Quoted(value) + " for option " + Quoted(name));
    }
    if (bytes > kMaxSizeOptionBytes) {
      return Refuse(refusal, "bad value " + Quoted(value) + " for option " + Quoted(name) +
                                 ": the largest size is " + std::to_string(kMaxSizeOptionBytes) +
                                 " bytes");
    }
    out->has_size = true;
    // The limit check above must come before this narrowing to 32 bits.
    out->size_bytes = static_cast<uint32_t>(bytes);
  } else if (std::strcmp(option.name, "recovery") == 0) {
    if (!ParseRecovery(value, &out->recovery)) {
      return Refuse(refusal, "bad value " + Quoted(value) + " for option " + Quoted(name) +
                                 ": N is 1 to " + std::to_string(kRecoveryCountMax));
    }
  } else if (std::strcmp(option.name, "add-recovery") == 0) {
    // ParseRecovery never yields 0, so SplitLongOptions can read a nonzero add_recovery as "the
    // option was given".
    if (!ParseRecovery(value, &out->add_recovery)) {
      return Refuse(refusal, "bad value " + Quoted(value) + " for option " + Quoted(name) +
                                 ": N is 1 to " + std::to_string(kRecoveryCountMax));
    }
  } else if (std::strcmp(option.name, "test") == 0) {
    out->test = true;
    out->test_piece = value;
  } else if (std::strcmp(option.name, "list") == 0) {
    out->list = true;
    out->list_piece = value;
  } else if (std::strcmp(option.name, "repair") == 0) {
    out->repair = true;
    out->repair_piece = value;
  } else if (std::strcmp(option.name, "help") == 0) {
    out->help = true;
  } else if (std::strcmp(option.name, "version") == 0) {
    out->version = true;
  } else if (std::strcmp(option.name, "dos") == 0) {
    out->dos = true;
  } else if (std::strcmp(option.name, "json") == 0) {
    out->json = true;
  } else if (std::strcmp(option.name, "verify") == 0) {
    out->verify = true;
  } else if (std::strcmp(option.name, "exec") == 0) {
    out->exec = value;
  } else if (std::strcmp(option.name, "name") == 0) {
    // Not quoted back: a control byte in it would act on the terminal.
    const char* problem = PlainNameProblem(value.c_str());
    // The problem text is the end of a sentence that starts with "the name".
    if (problem != nullptr) {
      return Refuse(refusal,
                    "option '--name' needs a plain file name: the name " + std::string(problem));
    }
    if (value.size() > static_cast<size_t>(kTextMax)) {
      return Refuse(refusal, "option '--name' needs a plain file name: the name is longer than " +
                                 std::to_string(kTextMax) + " bytes");
    }
    out->has_name = true;
    out->name = value;
  } else if (std::strcmp(option.name, "resume") == 0) {
    out->resume = true;
  }
  return true;
}

// These options are tied to a divide through first_divide_only in SplitLongOptions; options with
// other conditions have checks of their own there.
bool IsDivideOnly(const LongOptionEntry& option) {
  return std::strcmp(option.name, "size") == 0 || std::strcmp(option.name, "dos") == 0 ||
         std::strcmp(option.name, "recovery") == 0 || std::strcmp(option.name, "exec") == 0;
}

}  // namespace

// Reads digits, then an optional K, M or G, then "B" for powers of 1000, or "iB" or nothing for
// powers of 1024. "2MB" is 2000000, while "2M" and "2MiB" are 2097152. A "B" with no unit letter
// before it is refused, and *bytes is written on success alone.
bool ParseSizeValue(const char* text, uint64_t* bytes) {
  const char* p = text;
  // Turns away an empty text, a sign or a leading space.
  if (*p < '0' || *p > '9') return false;
  uint64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = TimesSaturating(n, 10);
    uint64_t digit = static_cast<uint64_t>(*p - '0');
    // The addition needs its own guard, since the product may fit and the sum may not. Once at the
    // maximum, n stays there through further digits.
    n = n > UINT64_MAX - digit ? UINT64_MAX : n + digit;
  }
  int power = 0;
  switch (*p) {
    case '\0':
      *bytes = n;
      return true;
    case 'K':
    case 'k':
      power = 1;
      break;
    case 'M':
    case 'm':
      power = 2;
      break;
    case 'G':
    case 'g':
      power = 3;
      break;
    default:
      return false;
  }
  ++p;
  uint64_t base = 1024;
  // The whole remainder is compared, so anything after the unit, as in "1KBx", is refused.
  if (std::strcmp(p, "B") == 0) {
    base = 1000;
  } else if (std::strcmp(p, "iB") != 0 && *p != '\0') {
    return false;
  }
  // One multiplication for each step of the unit: G makes three, so "1G" is 1073741824.
  for (int i = 0; i < power; ++i) n = TimesSaturating(n, base);
  *bytes = n;
  return true;
}

bool CombinesToStandardOutput(int argc, const char* const* argv) {
  // A combine needs an option string, hence argc 4, so argv[2] exists whenever the second test
  // runs.
  return CommandOfArguments(argc, argv) == Command::Combine && std::strcmp(argv[2], "-") == 0;
}

// Has to agree with ParseCommandLine on the argument counts, the letters and their precedence;
// otherwise the option checks would judge a different command from the one that runs.
Command CommandOfArguments(int argc, const char* const* argv) {
  if (argc != 3 && argc != 4) {
    if (argc < 2) return Command::Menu;
    if (std::strpbrk(argv[1], "hH?") != nullptr) return Command::Help;
    if (std::strpbrk(argv[1], "Vv") != nullptr) return Command::Version;
    return Command::Menu;
  }
  // strpbrk stops at the earliest match in the option string, whatever the order of the letters
  // listed here: "-NCD" is a combine. With no command letter the line is a divide.
  const char* letter = argc == 4 ? std::strpbrk(argv[3], "DdCcVv?") : nullptr;
  if (letter == nullptr) return Command::Divide;
  switch (*letter) {
    case 'C':
    case 'c':
      return Command::Combine;
    case 'V':
    case 'v':
      return Command::Version;
    case '?':
      return Command::Help;
    default:
      return Command::Divide;
  }
}

namespace {

// On a refused line, the kind of run an option asks for (a test, a list,
// JSON) without its value: where the refusal goes follows from it.
void NoteRunKind(const LongOptionEntry& option, LongOptions* out) {
  if (std::strcmp(option.name, "test") == 0) out->test = true;
  if (std::strcmp(option.name, "list") == 0) out->list = true;
  if (std::strcmp(option.name, "json") == 0) out->json = true;
}

}  // namespace

// The pointers put in out->argv are the caller's own, so argv must outlive the result.
bool SplitLongOptions(int argc, const char* const* argv, LongOptions* out, std::string* refusal) {
  *out = LongOptions();
  // Keeps a program name in front, so that out->argc counts as ParseCommandLine expects.
  out->argv.push_back(argc > 0 ? argv[0] : "karv");
  bool seen[kLongOptionCount] = {};
  const LongOptionEntry* first_divide_only = nullptr;
  bool options_ended = false;
  bool refused = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // One dash is not enough: "-C" and "-" pass through as ordinary arguments.
    if (options_ended || !StartsWithDashes(arg)) {
      out->argv.push_back(arg);
      continue;
    }
    // The "--" itself is dropped, and what follows is ordinary even if it starts with dashes.
    if (arg[2] == '\0') {
      options_ended = true;
      continue;
    }
    const char* eq = std::strchr(arg, '=');
    // The dashes stay in the name for the messages: "--size=5K" gives "--size".
    const std::string name = eq != nullptr ? std::string(arg, eq) : std::string(arg);
    int k = 0;
    // Compares all that follows the dashes, so a shortened form such as "--rec" is unknown.
    while (k < kLongOptionCount && name.compare(2, std::string::npos, kLongOptions[k].name) != 0)
      ++k;
    // Refused already: the ordinary arguments are still gathered, and the
    // kind of run, so that the refusal goes where the run's lines go
    // (standard error for "-" and for --json).
    if (refused) {
      if (k < kLongOptionCount) NoteRunKind(kLongOptions[k], out);
      continue;
    }
    if (k == kLongOptionCount) {
      refused = !Refuse(refusal, "unknown option " + Quoted(name));
      continue;
    }
    const LongOptionEntry& option = kLongOptions[k];
    if (seen[k]) {
      refused = !Refuse(refusal, "option " + Quoted(name) + " given twice");
      continue;
    }
    seen[k] = true;
    std::string value;
    if (option.kind == LongValueKind::None) {
      // Tests for the sign, not for a value, so "--json=" is refused too.
      if (eq != nullptr) {
        refused = !Refuse(refusal, "option " + Quoted(name) + " takes no value");
        continue;
      }
    } else if (eq != nullptr) {
      value = eq + 1;
    } else if (option.kind == LongValueKind::EqualsOrNext && i + 1 < argc &&
               !StartsWithDashes(argv[i + 1])) {
      // Steps past the value, which would otherwise be gathered as an ordinary argument as well.
      value = argv[++i];
    }
    // Catches "--size=" as well as "--size 5K", since an option of the Equals kind never looks at
    // the next argument.
    if (option.kind != LongValueKind::None && value.empty()) {
      refused = !Refuse(refusal, "option " + Quoted(name) + " needs a value: " + option.form);
      // TakeValue has not run for this option, so its kind of run must be noted here.
      NoteRunKind(option, out);
      continue;
    }
    if (!TakeValue(option, value, out, refusal)) {
      refused = true;
      continue;
    }
    // Keeps the earliest such option, the one the refusal will name.
    if (IsDivideOnly(option) && first_divide_only == nullptr) first_divide_only = &option;
  }
  // Counted before the closing null goes in, as in main's argv.
  out->argc = static_cast<int>(out->argv.size());
  out->argv.push_back(nullptr);
  // Comes ahead of the screen requests, so "--help" with an unknown option is still refused.
  if (refused) return false;

  // A request for a screen wins over everything else on the line.
  if (out->help || out->version) return true;
  if (out->test && out->list)
    return Refuse(refusal, "options '--test' and '--list' cannot be used together");
  // Test and list are known not to be set together by now, so naming one of them is exact.
  if (out->repair && (out->test || out->list)) {
    return Refuse(refusal, std::string("options '--") + (out->test ? "test" : "list") +
                               "' and '--repair' cannot be used together");
  }
  if (out->add_recovery != 0 && (out->test || out->list || out->repair)) {
    return Refuse(refusal, std::string("options '--") +
                               (out->test   ? "test"
                                : out->list ? "list"
                                            : "repair") +
                               "' and '--add-recovery' cannot be used together");
  }
  // The set's first piece is the one ordinary argument that goes with it.
  if (out->add_recovery != 0) {
    // A count of 2 is the program name and the piece.
    if (out->argc != 2) {
      return Refuse(refusal,
                    "option '--add-recovery' needs the set's first piece and nothing else: "
                    "--add-recovery=N FIRST-PIECE");
    }
    out->add_recovery_piece = out->argv[1];
  }
  const bool set_command = out->test || out->list || out->repair || out->add_recovery != 0;
  // --add-recovery is left out because its piece is still in out->argv.
  if (set_command && out->add_recovery == 0 && out->argc > 1) {
    return Refuse(refusal, std::string("option '--") +
                               (out->test   ? "test"
                                : out->list ? "list"
                                            : "repair") +
                               "' takes no other arguments: " + Quoted(out->argv[1]));
  }
  // "--size=1M a b -C" is refused as a combine, and "--size=1M" alone because its line would open
  // the menu.
  if (first_divide_only != nullptr &&
      (set_command || CommandOfArguments(out->argc, out->argv.data()) != Command::Divide)) {
    return Refuse(refusal, std::string("option '--") + first_divide_only->name +
                               "' needs a divide command line");
  }
  if (out->has_name) {
    const Command named = CommandOfArguments(out->argc, out->argv.data());
    if (set_command || (named != Command::Divide && named != Command::Combine)) {
      return Refuse(refusal, "option '--name' needs a divide or combine command line");
    }
    if (CombinesToStandardOutput(out->argc, out->argv.data())) {
      return Refuse(refusal, "option '--name' cannot name standard output: the TARGET is '-'");
    }
  }
  // Both engines read back what they wrote; a set's test and list write nothing.
  const Command command = CommandOfArguments(out->argc, out->argv.data());
  // A set command has to be tested separately: with its arguments gone, CommandOfArguments sees a
  // menu line.
  if (out->verify && (set_command || (command != Command::Divide && command != Command::Combine))) {
    return Refuse(refusal, "option '--verify' needs a divide or combine command line");
  }
  if (out->verify && CombinesToStandardOutput(out->argc, out->argv.data())) {
    return Refuse(refusal, "option '--verify' cannot read back standard output: the TARGET is '-'");
  }
  // Only a divide or a combine leaves something to go on after.
  if (out->resume) {
    if (set_command || (command != Command::Divide && command != Command::Combine)) {
      return Refuse(refusal, "option '--resume' needs a divide or combine command line");
    }
    // Which pieces a command took (and whether it took them) is not known
    // afterwards: going on would leave one unhanded.
    if (!out->exec.empty()) {
      return Refuse(refusal, "options '--resume' and '--exec' cannot be used together");
    }
    // A stream read once is not there to compare the kept pieces with.
    if (command == Command::Divide && out->argc > 1 && IsStandardInputPath(out->argv[1])) {
      return Refuse(refusal,
                    "option '--resume' cannot go on with standard input: the SOURCE is '-'");
    }
    // What went down a pipe is not there to go on after.
    if (CombinesToStandardOutput(out->argc, out->argv.data())) {
      return Refuse(refusal,
                    "option '--resume' cannot go on after standard output: the TARGET is '-'");
    }
  }
  // Only a set's test and list have a JSON form.
  if (out->json && !out->test && !out->list) {
    return Refuse(refusal, "option '--json' needs --test or --list");
  }
  // A long option never starts menu mode, and "--" is one: it must be
  // followed by what it keeps from being read as an option.
  if (options_ended && out->argc == 1 && !set_command) {
    return Refuse(refusal, "option '--' needs an argument after it");
  }
  return true;
}

}  // namespace karv
