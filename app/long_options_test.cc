/*
 * Feeds argument lists to the long option splitter and compares what comes back: the values read,
 * the ordinary arguments left over, or the exact refusal line. Calls to SplitLongOptions go
 * through the helper SplitOf, which adds the program name, checks the shape of the returned argv
 * and hands back a fresh Split, so no state passes from one test to another. Typically a table of
 * cases drives a loop that asserts success before it reads values, or compares the whole refusal
 * line, so a change of wording in the splitter must be made here as well. CommandOfArguments and
 * CombinesToStandardOutput are called directly, with the program name already in the array.
 */
#include "app/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karv {
namespace {

// What one call gave back. When ok is false, rest stays empty and refusal is the field to look at;
// when ok is true, options and rest hold the result.
struct Split {
  bool ok;
  // Its argv holds pointers to the caller's texts, so they stay usable only as long as those texts
  // do; rest holds copies and has no such limit.
  LongOptions options;
  std::string refusal;
  std::vector<std::string> rest;  // the ordinary arguments, program name left out
};

// Takes the list by value because it inserts the program name; callers write just what a user
// would type after "karv".
Split SplitOf(std::vector<const char*> args) {
  // No null pointer is put at the end of the input, so the splitter has to stop by argc and cannot
  // look for a terminator.
  args.insert(args.begin(), "karv");
  Split s;
  s.ok = SplitLongOptions(static_cast<int>(args.size()), args.data(), &s.options, &s.refusal);
  if (s.ok) {
    // The closing null pointer is in the vector but not in argc: "big.bin out -A" gives argc 4 and
    // five entries. These checks are EXPECT rather than ASSERT because a fatal assertion can stand
    // only in a function returning void.
    EXPECT_EQ(s.options.argv.size(), static_cast<size_t>(s.options.argc) + 1);
    EXPECT_STREQ(s.options.argv[0], "karv");
    EXPECT_EQ(s.options.argv.back(), nullptr);
    // Starts at 1 to leave out the program name and stops before argc, since building a
    // std::string from the closing null pointer would be undefined.
    for (int i = 1; i < s.options.argc; ++i) s.rest.push_back(s.options.argv[i]);
  }
  return s;
}

// Long options are taken out from any position while the others close up in order. The first lone
// "--" is removed and ends option reading; a second one is ordinary, so "--dos -- --odd.bin out
// --" leaves "--odd.bin out --". After "--test a.001" a final "--" with nothing behind it is
// accepted, because that command needs no ordinary argument.
TEST(SplitLongOptions, OrdinaryArgumentsKeepTheirOrderAroundOptions) {
  using Rest = std::vector<std::string>;
  struct Case {
    std::vector<const char*> args;
    Rest rest;
  } cases[] = {
      {{}, {}},
      {{"big.bin", "out", "-A"}, {"big.bin", "out", "-A"}},
      {{"--dos", "big.bin", "out"}, {"big.bin", "out"}},
      {{"big.bin", "--dos", "out", "-GB"}, {"big.bin", "out", "-GB"}},
      {{"big.bin", "out", "-GB", "--dos"}, {"big.bin", "out", "-GB"}},
      {{"--", "--odd.bin", "out"}, {"--odd.bin", "out"}},
      {{"--dos", "--", "--odd.bin", "out", "--"}, {"--odd.bin", "out", "--"}},
      {{"big.bin", "out", "--", "--dos"}, {"big.bin", "out", "--dos"}},
      {{"-", "-x"}, {"-", "-x"}},  // one dash is an ordinary argument
      {{"--test", "a.001", "--"}, {}},
  };
  for (const Case& c : cases) {
    // The ASSERT below ends the whole test at the first refused case, so rest is never compared
    // for a split that failed.
    Split s = SplitOf(c.args);
    ASSERT_TRUE(s.ok) << s.refusal;
    EXPECT_EQ(s.rest, c.rest);
  }
  // The table compares just the leftover arguments; this also shows that a "--dos" behind "--"
  // does not set the flag.
  Split s = SplitOf({"big.bin", "out", "--", "--dos"});
  EXPECT_FALSE(s.options.dos);
}

// One split is checked field by field, including the fields that must keep their defaults; s is
// then assigned again for further command lines, so each check refers to the latest split above
// it.
TEST(SplitLongOptions, ReadsEachOptionAndItsValue) {
  Split s = SplitOf({"--dos", "big.bin", "--size=25M", "out", "--recovery=3", "--verify"});
  ASSERT_TRUE(s.ok) << s.refusal;
  EXPECT_TRUE(s.options.dos);
  EXPECT_TRUE(s.options.verify);
  EXPECT_TRUE(s.options.has_size);
  // A combine reads its output back too.
  Split combine = SplitOf({"--verify", "a.001", "out", "-CB"});
  ASSERT_TRUE(combine.ok) << combine.refusal;
  EXPECT_TRUE(combine.options.verify);
  // M counts in 1024s: 25 * 1024 * 1024 = 26214400. The u suffix keeps the comparison unsigned, as
  // size_bytes is.
  EXPECT_EQ(s.options.size_bytes, 25u * 1024 * 1024);
  EXPECT_EQ(s.options.recovery, 3);
  EXPECT_FALSE(s.options.help || s.options.version || s.options.test || s.options.list);
  EXPECT_EQ(s.options.exec, "");
  // The command whole, "=" and blanks in it, as one argument.
  s = SplitOf({"big.bin", "--exec=cp \"$KARV_PIECE\" up/ && X=1 true", "out"});
  ASSERT_TRUE(s.ok) << s.refusal;
  // The name ends at the first "="; the later one in "X=1" belongs to the value, and the quotes
  // and "$KARV_PIECE" come through without being expanded.
  EXPECT_EQ(s.options.exec, "cp \"$KARV_PIECE\" up/ && X=1 true");
  EXPECT_EQ(s.rest, (std::vector<std::string>{"big.bin", "out"}));
  EXPECT_FALSE(s.options.resume);
  // Resuming is accepted for both kinds of work: the first line has no switch and divides, the
  // second combines through "-C".
  for (const auto& line : std::vector<std::vector<const char*>>{
           {"big.bin", "out", "--resume"}, {"big.001", "out", "-C", "--resume"}}) {
    const Split r = SplitOf(line);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_TRUE(r.options.resume);
  }
  EXPECT_FALSE(s.options.has_name);
  s = SplitOf({"-", "out", "--name=dir.tar"});
  ASSERT_TRUE(s.ok) << s.refusal;
  EXPECT_TRUE(s.options.has_name);
  EXPECT_EQ(s.options.name, "dir.tar");
  // Counted are "karv", "-" and "out"; "--name=dir.tar" has been taken out.
  EXPECT_EQ(s.options.argc, 3);  // "-" is an ordinary argument

  // Here test tells which of two options is expected: true for --test, false for --list. The "="
  // form is the way to name a piece that itself begins with "--": "--test=--odd.001" is accepted,
  // while "--test --dos" is refused elsewhere as a missing value.
  struct PieceCase {
    std::vector<const char*> args;
    bool test;
    std::string piece;
  } pieces[] = {
      {{"--test", "a.001"}, true, "a.001"},
      {{"--test=a.001"}, true, "a.001"},
      {{"--test=--odd.001"}, true, "--odd.001"},
      {{"--test=x=y.001"}, true, "x=y.001"},
      {{"--list", "/media/stick/a.EXE"}, false, "/media/stick/a.EXE"},
      {{"--list=a.001"}, false, "a.001"},
  };
  for (const PieceCase& c : pieces) {
    Split p = SplitOf(c.args);
    ASSERT_TRUE(p.ok) << p.refusal;
    EXPECT_FALSE(p.options.json);
    EXPECT_EQ(p.options.test, c.test);
    // Exactly one of the two flags may be set, so list must be the opposite of test.
    EXPECT_EQ(p.options.list, !c.test);
    EXPECT_EQ(c.test ? p.options.test_piece : p.options.list_piece, c.piece);
    EXPECT_TRUE(p.rest.empty());
  }
}

// Both spellings must give the same record, and the piece must not also turn up among the ordinary
// arguments, whether it came after "=" or as the next argument.
TEST(SplitLongOptions, RepairTakesItsFirstPieceEitherWay) {
  for (const std::vector<const char*>& args : {std::vector<const char*>{"--repair", "a.001"},
                                               std::vector<const char*>{"--repair=a.001"}}) {
    Split s = SplitOf(args);
    ASSERT_TRUE(s.ok) << s.refusal;
    EXPECT_TRUE(s.options.repair);
    EXPECT_EQ(s.options.repair_piece, "a.001");
    EXPECT_FALSE(s.options.test || s.options.list);
    EXPECT_TRUE(s.rest.empty());
  }
}

// Unlike --test, --list and --repair, this option has its count as value and finds the piece among
// the ordinary arguments, so the piece may stand before or after it.
TEST(SplitLongOptions, AddRecoveryTakesItsCountAndTheFirstPiece) {
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--add-recovery=2", "a.001"},
        std::vector<const char*>{"a.001", "--add-recovery=99"}}) {
    Split s = SplitOf(args);
    ASSERT_TRUE(s.ok) << s.refusal;
    // The second character of the first argument tells the two lines apart: "--add-recovery=2" has
    // '-' there and expects 2, "a.001" has '.' and expects 99.
    EXPECT_EQ(s.options.add_recovery, args[0][1] == '-' ? 2 : 99);
    EXPECT_EQ(s.options.add_recovery_piece, "a.001");
    EXPECT_FALSE(s.options.test || s.options.list || s.options.repair);
  }
}

// The rule that --json needs --test or --list depends on the whole line and not on the order, so
// --json is tried in front of and behind each of them.
TEST(SplitLongOptions, JsonGoesWithTestAndList) {
  const std::vector<const char*> forms[] = {
      {"--json", "--test", "a.001"},
      {"--test", "a.001", "--json"},
      {"--list=a.001", "--json"},
      {"--json", "--list", "a.001"},
  };
  for (const std::vector<const char*>& args : forms) {
    Split s = SplitOf(args);
    ASSERT_TRUE(s.ok) << s.refusal;
    EXPECT_TRUE(s.options.json);
    EXPECT_TRUE(s.options.test || s.options.list);
    EXPECT_TRUE(s.rest.empty());
  }
  // A screen asked for still wins.
  Split help = SplitOf({"--json", "--help"});
  // "--json" without --test or --list is refused on its own; acceptance here shows that a request
  // for the help screen comes before that check.
  ASSERT_TRUE(help.ok) << help.refusal;
  EXPECT_TRUE(help.options.help);
}

// The size letter and --size do not clash at this stage. "-A" stays among the ordinary arguments
// while size_bytes gets 1440 * 1024 = 1474560, so both reach the caller.
TEST(SplitLongOptions, SizeLetterStaysForTheGrammarAndSizeOverridesIt) {
  Split s = SplitOf({"big.bin", "out", "-A", "--size=1440K"});
  ASSERT_TRUE(s.ok) << s.refusal;
  EXPECT_EQ(s.options.size_bytes, 1440u * 1024);
  EXPECT_EQ(s.rest, (std::vector<std::string>{"big.bin", "out", "-A"}));
}

TEST(SplitLongOptions, ScreenRequestsWinOnceEveryOptionIsWellFormed) {
  struct Case {
    std::vector<const char*> args;
    bool help;
    bool version;
  } cases[] = {
      {{"--help"}, true, false},
      {{"--version"}, false, true},
      {{"--version", "--help"}, true, true},
      {{"big.bin", "out", "-C", "--help", "--size=1M"}, true, false},
      {{"--test", "a.001", "--list", "b.001", "--help"}, true, false},
      {{"--version", "--dos"}, false, true},
  };
  for (const Case& c : cases) {
    Split s = SplitOf(c.args);
    ASSERT_TRUE(s.ok) << s.refusal;
    EXPECT_EQ(s.options.help, c.help);
    EXPECT_EQ(s.options.version, c.version);
  }
}

// Pins the wording and also which complaint wins when several apply. "--dos --" complains of --dos
// and not of the empty "--", and "--repair a.001 --list a.001" names --list first although it was
// typed second. Names must match in full and in case, and an unknown one is quoted without its
// value: "--frob=3" is reported as '--frob'. Reordering the checks in the splitter can therefore
// fail cases here with no text changed.
TEST(SplitLongOptions, RefusesWithOneLine) {
  struct Case {
    std::vector<const char*> args;
    const char* refusal;
  } cases[] = {
      {{"--frob"}, "karv: unknown option '--frob' (see karv --help)"},
      {{"big.bin", "out", "--frob=3"}, "karv: unknown option '--frob' (see karv --help)"},
      {{"--Help"}, "karv: unknown option '--Help' (see karv --help)"},
      {{"--hel"}, "karv: unknown option '--hel' (see karv --help)"},
      {{"---dos"}, "karv: unknown option '---dos' (see karv --help)"},
      {{"--help", "--frob"}, "karv: unknown option '--frob' (see karv --help)"},
      {{"--dos=yes", "a", "b"}, "karv: option '--dos' takes no value (see karv --help)"},
      {{"--help="}, "karv: option '--help' takes no value (see karv --help)"},
      {{"--size", "1M", "a", "b"},
       "karv: option '--size' needs a value: --size=SIZE (see karv --help)"},
      {{"a", "b", "--size="}, "karv: option '--size' needs a value: --size=SIZE (see karv --help)"},
      {{"--recovery", "2", "a", "b"},
       "karv: option '--recovery' needs a value: --recovery=N (see karv --help)"},
      {{"--test"}, "karv: option '--test' needs a value: --test FIRST-PIECE (see karv --help)"},
      {{"--test="}, "karv: option '--test' needs a value: --test FIRST-PIECE (see karv --help)"},
      {{"--test", ""}, "karv: option '--test' needs a value: --test FIRST-PIECE (see karv --help)"},
      {{"--test", "--dos"},
       "karv: option '--test' needs a value: --test FIRST-PIECE (see karv --help)"},
      {{"--list", "--", "a.001"},
       "karv: option '--list' needs a value: --list FIRST-PIECE (see karv --help)"},
      {{"--dos", "a", "b", "--dos"}, "karv: option '--dos' given twice (see karv --help)"},
      {{"--size=1M", "a", "b", "--size=1M"}, "karv: option '--size' given twice (see karv --help)"},
      {{"--test=a.001", "--test=b.001"}, "karv: option '--test' given twice (see karv --help)"},
      {{"--help", "--help"}, "karv: option '--help' given twice (see karv --help)"},
      {{"--test", "a.001", "--list", "a.001"},
       "karv: options '--test' and '--list' cannot be used together (see karv --help)"},
      {{"--test", "a.001", "B:"},
       "karv: option '--test' takes no other arguments: 'B:' (see karv --help)"},
      {{"-N", "--list=a.001"},
       "karv: option '--list' takes no other arguments: '-N' (see karv --help)"},
      {{"--size=1M", "a.001", "b", "-C"},
       "karv: option '--size' needs a divide command line (see karv --help)"},
      {{"a.001", "b", "-NC", "--dos"},
       "karv: option '--dos' needs a divide command line (see karv --help)"},
      {{"a", "b", "-V", "--recovery=2"},
       "karv: option '--recovery' needs a divide command line (see karv --help)"},
      {{"a", "b", "-?", "--dos"},
       "karv: option '--dos' needs a divide command line (see karv --help)"},
      {{"--dos"}, "karv: option '--dos' needs a divide command line (see karv --help)"},
      {{"--recovery=1", "--dos", "a"},
       "karv: option '--recovery' needs a divide command line (see karv --help)"},
      {{"a", "b", "-D", "x", "--size=1"},
       "karv: option '--size' needs a divide command line (see karv --help)"},
      {{"--test=a.001", "--dos"},
       "karv: option '--dos' needs a divide command line (see karv --help)"},
      {{"--"}, "karv: option '--' needs an argument after it (see karv --help)"},
      {{"--dos", "--"}, "karv: option '--dos' needs a divide command line (see karv --help)"},
      {{"--verify", "--test", "a.001"},
       "karv: option '--verify' needs a divide or combine command line (see karv --help)"},
      {{"--verify"},
       "karv: option '--verify' needs a divide or combine command line (see karv --help)"},
      {{"a", "b", "-V", "--verify"},
       "karv: option '--verify' needs a divide or combine command line (see karv --help)"},
      {{"--verify", "--list", "a.001"},
       "karv: option '--verify' needs a divide or combine command line (see karv --help)"},
      {{"--verify=yes", "a", "b"}, "karv: option '--verify' takes no value (see karv --help)"},
      {{"--exec=mv \"$KARV_PIECE\" up/"},
       "karv: option '--exec' needs a divide command line (see karv --help)"},
      {{"a.001", "b", "-C", "--exec=true"},
       "karv: option '--exec' needs a divide command line (see karv --help)"},
      {{"--exec", "a", "b"}, "karv: option '--exec' needs a value: --exec=CMD (see karv --help)"},
      {{"--exec=", "a", "b"}, "karv: option '--exec' needs a value: --exec=CMD (see karv --help)"},
      {{"--exec=true", "a", "b", "--exec=false"},
       "karv: option '--exec' given twice (see karv --help)"},
      {{"--resume", "--test", "a.001"},
       "karv: option '--resume' needs a divide or combine command line (see karv --help)"},
      {{"--resume"},
       "karv: option '--resume' needs a divide or combine command line (see karv --help)"},
      {{"a", "b", "-?", "--resume"},
       "karv: option '--resume' needs a divide or combine command line (see karv --help)"},
      {{"a.001", "-", "-C", "--resume"},
       "karv: option '--resume' cannot go on after standard output: the TARGET is '-' (see karv "
       "--help)"},
      {{"--resume=1", "a", "b"}, "karv: option '--resume' takes no value (see karv --help)"},
      {{"a", "b", "--resume", "--exec=true"},
       "karv: options '--resume' and '--exec' cannot be used together (see karv --help)"},
      {{"-", "b", "--name=x", "--resume"},
       "karv: option '--resume' cannot go on with standard input: the SOURCE is '-' (see karv "
       "--help)"},
      {{"--json"}, "karv: option '--json' needs --test or --list (see karv --help)"},
      {{"-", "out", "--name"},
       "karv: option '--name' needs a value: --name=NAME (see karv --help)"},
      {{"-", "out", "--name=a/b"},
       "karv: option '--name' needs a plain file name: the name contains \"/\", \"\\\" or \":\" "
       "(see "
       "karv --help)"},
      {{"-", "out", "--name=..\\x"},
       "karv: option '--name' needs a plain file name: the name contains \"/\", \"\\\" or \":\" "
       "(see "
       "karv --help)"},
      {{"-", "out", "--name=.."},
       "karv: option '--name' needs a plain file name: the name is \".\" or \"..\" (see karv "
       "--help)"},
      {{"big.bin", "out", "--json"},
       "karv: option '--json' needs --test or --list (see karv --help)"},
      {{"a.001", "b", "-C", "--json"},
       "karv: option '--json' needs --test or --list (see karv --help)"},
      {{"--json", "--", "a", "b"},
       "karv: option '--json' needs --test or --list (see karv --help)"},
      {{"--json=1", "--test", "a.001"}, "karv: option '--json' takes no value (see karv --help)"},
      {{"--json", "--test", "a.001", "--json"},
       "karv: option '--json' given twice (see karv --help)"},
      {{"--repair"},
       "karv: option '--repair' needs a value: --repair FIRST-PIECE (see karv --help)"},
      {{"--test=a.001", "--repair=a.001"},
       "karv: options '--test' and '--repair' cannot be used together (see karv --help)"},
      {{"--repair", "a.001", "--list", "a.001"},
       "karv: options '--list' and '--repair' cannot be used together (see karv --help)"},
      {{"--repair", "a.001", "B:"},
       "karv: option '--repair' takes no other arguments: 'B:' (see karv --help)"},
      {{"--repair=a.001", "--recovery=2"},
       "karv: option '--recovery' needs a divide command line (see karv --help)"},
      {{"--json", "--repair", "a.001"},
       "karv: option '--json' needs --test or --list (see karv --help)"},
      {{"--add-recovery", "a.001"},
       "karv: option '--add-recovery' needs a value: --add-recovery=N (see karv --help)"},
      {{"--add-recovery=0", "a.001"},
       "karv: bad value '0' for option '--add-recovery': N is 1 to 99 (see karv --help)"},
      {{"--add-recovery=100", "a.001"},
       "karv: bad value '100' for option '--add-recovery': N is 1 to 99 (see karv --help)"},
      {{"--add-recovery=2"},
       "karv: option '--add-recovery' needs the set's first piece and nothing else: "
       "--add-recovery=N FIRST-PIECE (see karv --help)"},
      {{"--add-recovery=2", "a.001", "B:"},
       "karv: option '--add-recovery' needs the set's first piece and nothing else: "
       "--add-recovery=N FIRST-PIECE (see karv --help)"},
      {{"--add-recovery=2", "--repair", "a.001"},
       "karv: options '--repair' and '--add-recovery' cannot be used together (see karv --help)"},
      {{"--add-recovery=2", "--test=a.001"},
       "karv: options '--test' and '--add-recovery' cannot be used together (see karv --help)"},
      {{"--add-recovery=2", "a.001", "--recovery=2"},
       "karv: option '--recovery' needs a divide command line (see karv --help)"},
      {{"--json", "--add-recovery=2", "a.001"},
       "karv: option '--json' needs --test or --list (see karv --help)"},
      {{"--json", "--test=a.001", "--size=1M"},
       "karv: option '--size' needs a divide command line (see karv --help)"},
  };
  for (const Case& c : cases) {
    Split s = SplitOf(c.args);
    // The expected line is printed on failure because it identifies the case; a wrongly accepted
    // line has no refusal of its own to show.
    EXPECT_FALSE(s.ok) << c.refusal;
    // Compares the full text, so a line feed at the end would fail as well.
    EXPECT_EQ(s.refusal, c.refusal);
  }
}

// Without a deciding letter a line divides, even with an empty third argument; in "-DC" the D
// stands first and decides. An option limited to divides must be accepted with all of these forms.
TEST(SplitLongOptions, DivideOptionsGoWithEveryDivideForm) {
  const std::vector<const char*> forms[] = {
      {"a", "b"}, {"a", "b", "-F"}, {"a", "b", "-DC"}, {"a", "b", "-GBN"}, {"a", "b", ""},
  };
  // Copies the list on purpose: the table is const and the option is appended to the copy.
  for (std::vector<const char*> args : forms) {
    args.push_back("--dos");
    Split s = SplitOf(args);
    EXPECT_TRUE(s.ok) << s.refusal;
  }
}

// The spelling of the unit chooses the base: 3K and 3KiB are 3 * 1024 = 3072, while 3KB is 3 *
// 1000 = 3000. Leading zeros do not mean octal, so "007" is 7. The last two rows reach the largest
// accepted size in two ways, since 4194302 * 1024 = 4294965248.
TEST(SplitLongOptions, SizeValues) {
  struct Case {
    const char* value;
    // Expected sizes are 64 bits wide, and the ULL factors in the table keep the products and
    // shifts out of int, where 3000000000 would not fit.
    uint64_t bytes;
  } cases[] = {
      {"1", 1},
      {"007", 7},
      {"1000", 1000},
      {"1440K", 1440ULL * 1024},
      {"3k", 3072},
      {"3KiB", 3072},
      {"3kiB", 3072},
      {"3KB", 3000},
      {"3kB", 3000},
      {"25M", 25ULL << 20},
      {"25m", 25ULL << 20},
      {"25MiB", 25ULL << 20},
      {"25MB", 25000000},
      {"700MB", 700000000},
      {"1G", 1ULL << 30},
      {"1g", 1ULL << 30},
      {"1GiB", 1ULL << 30},
      {"3GB", 3000000000ULL},
      {"4194302K", 4194302ULL * 1024},
      {"4294965248", 4294965248ULL},
  };
  for (const Case& c : cases) {
    // The temporary string lives until the end of this full statement, long enough for the split;
    // afterwards just the number read from it is used, as the option is not among the ordinary
    // arguments.
    Split s = SplitOf({"big.bin", "out", (std::string("--size=") + c.value).c_str()});
    ASSERT_TRUE(s.ok) << c.value << ": " << s.refusal;
    EXPECT_TRUE(s.options.has_size);
    EXPECT_EQ(s.options.size_bytes, c.bytes) << c.value;
  }
  // A fixed number, so that a change of the limit fails here and the tables of accepted and
  // refused sizes get adjusted with it. It still fits the 32 bits of size_bytes.
  EXPECT_EQ(kMaxSizeOptionBytes, 4294965248ULL);
}

// Refusals come in two forms: zero or malformed text gets the plain line, a well formed number
// above the limit also gets the largest size. 4294965249 is one byte too many, and 4194303K is
// 4294966272, over by 1024.
TEST(SplitLongOptions, SizeRefusals) {
  const std::string above = ": the largest size is 4294965248 bytes";
  struct Case {
    const char* value;
    // Also guards against wrapping. 17179869184G is 2^34 * 2^30 = 2^64, which would become 0 in 64
    // bits and be reported like "0", without the limit; 4G is 2^32 and would become 0 if cut to 32
    // bits before the comparison.
    bool above_cap;
  } cases[] = {
      {"0", false},
      {"0K", false},
      {"00", false},
      {"K", false},
      {"MB", false},
      {"1.5M", false},
      {"-1", false},
      {"+1", false},
      {" 1", false},
      {"1 ", false},
      {"1 K", false},
      {"1T", false},
      {"1b", false},
      {"1B", false},
      {"1Kb", false},
      {"1kb", false},
      {"1KK", false},
      {"1Ki", false},
      {"1KiB ", false},
      {"1KIB", false},
      {"1iB", false},
      {"0x10", false},
      {"1e3", false},
      {"1_000", false},
      {"4294965249", true},
      {"4194303K", true},
      {"4G", true},
      {"5GB", true},
      {"4GiB", true},
      {"18446744073709551616", true},
      {"99999999999999999999999999999999G", true},
      {"17179869184G", true},
  };
  for (const Case& c : cases) {
    // Held in a named string because the array passed to SplitOf keeps just a pointer to its
    // characters.
    const std::string arg = std::string("--size=") + c.value;
    Split s = SplitOf({"big.bin", "out", arg.c_str()});
    EXPECT_FALSE(s.ok) << c.value;
    // The value is quoted as typed, blanks included: " 1" must appear as ' 1' in the line.
    EXPECT_EQ(s.refusal, std::string("karv: bad value '") + c.value + "' for option '--size'" +
                             (c.above_cap ? above : "") + " (see karv --help)");
  }
}

// The range is judged by value and not by the number of digits: "099" is 99 and accepted, "0100"
// is 100 and refused. "99999999999" is beyond a 32-bit int and must not wrap into the range.
TEST(SplitLongOptions, RecoveryValues) {
  // Pairs of the text given and the decimal value expected, the latter turned into a number by
  // std::stoi in the loop.
  const char* accepted[][2] = {{"1", "1"}, {"2", "2"}, {"07", "7"}, {"99", "99"}, {"099", "99"}};
  for (const auto& c : accepted) {
    const std::string arg = std::string("--recovery=") + c[0];
    Split s = SplitOf({"a", "b", arg.c_str()});
    ASSERT_TRUE(s.ok) << s.refusal;
    EXPECT_EQ(s.options.recovery, std::stoi(c[1]));
  }
  for (const char* v :
       {"0", "00", "100", "0100", "-1", "+1", "x", "1x", "1.0", " 1", "99999999999"}) {
    const std::string arg = std::string("--recovery=") + v;
    Split s = SplitOf({"a", "b", arg.c_str()});
    EXPECT_FALSE(s.ok) << v;
    EXPECT_EQ(s.refusal, std::string("karv: bad value '") + v +
                             "' for option '--recovery': N is 1 to 99 (see karv --help)");
  }
}

// A single argument can ask for a screen, and in "-vh" help wins over version. With two names in
// front, the third argument is read as switches: "-H" there divides instead of showing help.
// Between C and D the first one decides, in either case, so "-CD" combines and "-dc" divides.
// Lines that fit no form, such as "-x" alone or four arguments, give Menu.
TEST(CommandOfArguments, FollowsTheGrammar) {
  struct Case {
    std::vector<const char*> args;
    Command command;
  } cases[] = {
      {{}, Command::Menu},
      {{"-h"}, Command::Help},
      {{"/?"}, Command::Help},
      {{"-vh"}, Command::Help},
      {{"-v"}, Command::Version},
      {{"-x"}, Command::Menu},
      {{"a", "b", "c", "d"}, Command::Menu},
      {{"a", "b"}, Command::Divide},
      {{"a", "b", "-H"}, Command::Divide},  // a size letter there
      {{"a", "b", "-C"}, Command::Combine},
      {{"a", "b", "-CD"}, Command::Combine},
      {{"a", "b", "-dc"}, Command::Divide},
      {{"a", "b", "-V"}, Command::Version},
      {{"a", "b", "-?"}, Command::Help},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    // The function expects the program name at index 0, as main receives it; without it the first
    // real argument would be taken for the name.
    args.insert(args.begin(), "karv");
    EXPECT_EQ(CommandOfArguments(static_cast<int>(args.size()), args.data()), c.command)
        << args.size();
  }
}

}  // namespace
}  // namespace karv

namespace karv {
namespace {

// Besides naming the data of a divide from standard input, --name is accepted for a combine whose
// target is "out". The target stays among the ordinary arguments and the name is delivered apart
// from it, not joined to it.
TEST(SplitLongOptions, NameGoesWithACombineIntoAFolder) {
  Split s = SplitOf({"a.001", "out", "-C", "--name=new.tar"});
  ASSERT_TRUE(s.ok) << s.refusal;
  EXPECT_TRUE(s.options.has_name);
  EXPECT_EQ(s.options.name, "new.tar");
  EXPECT_EQ(s.rest, (std::vector<std::string>{"a.001", "out", "-C"}));
  // The same line without the option must leave has_name false, since the flag is what tells the
  // caller that a name was given.
  EXPECT_FALSE(SplitOf({"a.001", "out", "-C"}).options.has_name);
}

// Three groups of refusals: a missing or repeated value, a name that is not a plain file name, and
// a command line where a name has no use, such as a combine to "-". The last group also covers
// --verify, as standard output cannot be read back. In the "\x1b[2Jb" case the hex escape ends at
// "[", which is no hex digit, so one control byte is tested.
TEST(SplitLongOptions, NameThatNamesNoPlainFileOrNoFolderIsRefused) {
  // One byte over the limit of 255 that the refusal states.
  const std::string long_name(256, 'x');
  const struct Case {
    std::vector<const char*> args;
    std::string refusal;
  } cases[] = {
      {{"a.001", "out", "-C", "--name="},
       "karv: option '--name' needs a value: --name=NAME (see karv --help)"},
      {{"a.001", "out", "-C", "--name"},
       "karv: option '--name' needs a value: --name=NAME (see karv --help)"},
      {{"a.001", "out", "-C", "--name=dir/x"},
       "karv: option '--name' needs a plain file name: the name contains \"/\", \"\\\" or \":\" "
       "(see karv --help)"},
      {{"a.001", "out", "-C", "--name=.."},
       "karv: option '--name' needs a plain file name: the name is \".\" or \"..\" (see karv "
       "--help)"},
      {{"a.001", "out", "-C", "--name=a\x1b[2Jb"},
       "karv: option '--name' needs a plain file name: the name contains a control character "
       "(see karv --help)"},
      {{"a.001", "out", "-C", "--name=a\tb"},
       "karv: option '--name' needs a plain file name: the name contains a control character "
       "(see karv --help)"},
      {{"a.001", "out", "-C", "--name=x", "--name=y"},
       "karv: option '--name' given twice (see karv --help)"},
      {{"a.001", "-", "-C", "--name=x"},
       "karv: option '--name' cannot name standard output: the TARGET is '-' (see karv --help)"},
      {{"a.001", "-", "-NC", "--name=x"},
       "karv: option '--name' cannot name standard output: the TARGET is '-' (see karv --help)"},
      {{"a.001", "-", "-C", "--verify"},
       "karv: option '--verify' cannot read back standard output: the TARGET is '-' (see karv "
       "--help)"},
      {{"--test=a.001", "--name=x"},
       "karv: option '--name' needs a divide or combine command line (see karv --help)"},
      {{"--name=x"},
       "karv: option '--name' needs a divide or combine command line (see karv --help)"},
      {{"a", "b", "-V", "--name=x"},
       "karv: option '--name' needs a divide or combine command line (see karv --help)"},
  };
  for (const Case& c : cases) {
    Split s = SplitOf(c.args);
    EXPECT_FALSE(s.ok) << c.refusal;
    EXPECT_EQ(s.refusal, c.refusal);
  }
  // Kept outside the table because it is built at run time; the named string must outlive the
  // split, which is given a pointer into it.
  std::string over = "--name=" + long_name;
  Split s = SplitOf({"a.001", "out", "-C", over.c_str()});
  EXPECT_EQ(s.refusal,
            "karv: option '--name' needs a plain file name: the name is longer than 255 bytes "
            "(see karv --help)");
}

// Both conditions must hold: the line combines and its target is exactly "-". "a.001 -" alone
// divides, so it gives false, and "--" or "-/" as target are not the one dash. "-GNBc" shows that
// the switch counts in lower case and behind other letters. With "karv -" there is no target at
// all, so the count has to be checked before the target is read.
TEST(CombinesToStandardOutput, ACombineWhoseTargetIsOneDash) {
  const struct Case {
    std::vector<const char*> args;
    bool to_stdout;
  } cases[] = {
      {{"karv", "a.001", "-", "-C"}, true},    {{"karv", "a.001", "-", "-GNBc"}, true},
      {{"karv", "a.001", "-"}, false},         {{"karv", "a.001", "-", "-D"}, false},
      {{"karv", "a.001", "--", "-C"}, false},  {{"karv", "a.001", "-/", "-C"}, false},
      {{"karv", "a.001", "out", "-C"}, false}, {{"karv", "-"}, false},
  };
  for (const Case& c : cases) {
    // The arrays already begin with "karv", so they are passed as they are, without SplitOf.
    EXPECT_EQ(CombinesToStandardOutput(static_cast<int>(c.args.size()), c.args.data()), c.to_stdout)
        << c.args[1] << " " << c.args.size();
  }
}

}  // namespace
}  // namespace karv
