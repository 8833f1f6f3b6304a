/*
 * Checks how a command line becomes settings and paths, and how piece names are formed from those
 * paths. The parsing tests go through Parse, which gives ParseCommandLine fresh records and folds
 * its result into one number, while the menu-mode tests fill in the paths by hand and call
 * PreparePaths. A SimPlatform gathers the printed lines, so a test that compares output drains it
 * with TakeOutput before the next case. The last tests call FileNameOf and PieceNameOf directly.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/job.h"
#include "app/piece_names.h"
#include "app/run_settings.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

// Parses into the records of a new job: -1 when the run goes on, else the
// exit code the entry is to end it with. The parse itself never ends the
// process.
int Parse(JobRecords& r, std::vector<const char*> args) {
  // Without the reset, a command or path left by the previous case could pass for a result of this
  // one.
  r = JobRecords();
  // ParseCommandLine counts the program name, so two listed arguments become an argc of 3.
  args.insert(args.begin(), "karv");
  int code = 0;
  // RunToExit gives -1 when the code inside came back without ending the process, so a refusal has
  // to arrive as a return value.
  EXPECT_EQ(RunToExit([&] {
              code =
                  ParseCommandLine(static_cast<int>(args.size()), args.data(), r.settings, r.paths);
            }),
            -1);
  // Folds "go on" (0) into -1, so the tables can set it beside the exit codes.
  return code != 0 ? code : -1;
}

// The help letters are looked for anywhere in a lone argument and before the version letters:
// "help.txt" and "-vh" both give the usage screen. Four arguments match no form and fall through
// to menu mode.
TEST(ParseCommandLine, FirstArgumentForms) {
  SimPlatform sim;
  JobRecords r;
  struct Case {
    std::vector<const char*> args;
    int exit;  // -1: returned
    Command command;
    bool usage;
  } cases[] = {
      {{}, -1, Command::Menu, false},
      {{"-h"}, 1, Command::Menu, true},
      {{"-H"}, 1, Command::Menu, true},
      {{"/?"}, 1, Command::Menu, true},
      {{"help.txt"}, 1, Command::Menu, true},
      {{"-vh"}, 1, Command::Menu, true},
      {{"-v"}, 1, Command::Menu, false},
      {{"-x"}, -1, Command::Menu, false},
      {{"a", "b", "c", "d"}, -1, Command::Menu, false},
  };
  for (const Case& c : cases) {
    sim.TakeOutput();
    EXPECT_EQ(Parse(r, c.args), c.exit) << (c.args.empty() ? "" : c.args[0]);
    std::string out = sim.TakeOutput();
    if (c.exit == -1) {
      EXPECT_EQ(r.settings.command, c.command);
      EXPECT_EQ(out, "");
    } else {
      // Both openings are 7 characters long, which is enough to tell the usage screen from the
      // version screen.
      EXPECT_EQ(out.compare(0, 7, c.usage ? "Usage :" : "\n======"), 0) << out.substr(0, 20);
    }
  }
}

// The first letter of each group decides: "-CD" is a combine, and "-1A" takes 100 from the 1 and
// never reaches the 1400 of A. With no size letter, or with F, the size stays 0 and is not fixed.
// N, G and B each clear one flag wherever they stand. With three or four arguments H is a size
// letter, not a request for help.
TEST(ParseCommandLine, DefaultsAndLetters) {
  SimPlatform sim;
  JobRecords r;
  struct Case {
    const char* options;  // nullptr: three arguments
    Command command;
    int fixed;  // 1: pieces of divide_size
    uint32_t divide_size;
    int check, gvram, bar;
  } cases[] = {
      {nullptr, Command::Divide, 0, 0, 1, 1, 1},   {"-F", Command::Divide, 0, 0, 1, 1, 1},
      {"-DFGB", Command::Divide, 0, 0, 1, 0, 0},   {"-BGFD", Command::Divide, 0, 0, 1, 0, 0},
      {"DFGB", Command::Divide, 0, 0, 1, 0, 0},    {"-H", Command::Divide, 1, 1200, 1, 1, 1},
      {"-h", Command::Divide, 1, 1200, 1, 1, 1},   {"-1A", Command::Divide, 1, 100, 1, 1, 1},
      {"-9", Command::Divide, 1, 900, 1, 1, 1},    {"-0m", Command::Divide, 1, 1024, 1, 1, 1},
      {"-a", Command::Divide, 1, 1400, 1, 1, 1},   {"-o", Command::Divide, 1, 128000, 1, 1, 1},
      {"-W", Command::Divide, 1, 230000, 1, 1, 1}, {"-CD", Command::Combine, 0, 0, 1, 1, 1},
      {"-cn", Command::Combine, 0, 0, 0, 1, 1},    {"-V", Command::Version, 0, 0, 1, 1, 1},
      {"-?", Command::Help, 0, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    if (c.options) {
      EXPECT_EQ(Parse(r, {"a", "b", c.options}), -1);
    } else {
      EXPECT_EQ(Parse(r, {"a", "b"}), -1);
    }
    const char* name = c.options ? c.options : "(none)";
    EXPECT_EQ(r.settings.command, c.command) << name;
    EXPECT_EQ(r.settings.fixed_piece_size, c.fixed != 0) << name;
    EXPECT_EQ(r.settings.divide_size, c.divide_size) << name;
    EXPECT_EQ(r.settings.file_info_check, c.check) << name;
    EXPECT_EQ(r.settings.gvram_use, c.gvram) << name;
    EXPECT_EQ(r.settings.counter_bar, c.bar) << name;
    // The counter starts at 0 and naming the first piece moves it to 1, whatever the command.
    EXPECT_EQ(r.paths.piece_counter, 1) << name;
  }
}

// The base name ends at the first dot past the first character, so "my.data.lzh" gives "my" and
// ".profile" stays whole. The target gets a separator unless it already ends in one or is a bare
// drive, and an empty target becomes "\". A divide names its pieces in the target, a combine in
// the source directory.
TEST(ParseCommandLine, NamesAndPaths) {
  SimPlatform sim;
  JobRecords r;
  struct Case {
    const char* source;
    const char* target;
    const char* options;
    const char* target_path;
    const char* base;
    const char* source_dir;
    const char* piece;
  } cases[] = {
      {"C:\\DATA\\ARCHIVE.LZH", "b:", "", "b:", "ARCHIVE", "C:\\DATA\\", "b:ARCHIVE.001"},
      {"A:ARCHIVE.LZH", "c:\\tmp", "", "c:\\tmp\\", "ARCHIVE", "A:", "c:\\tmp\\ARCHIVE.001"},
      {"ARCHIVE.LZH", "c:\\", "", "c:\\", "ARCHIVE", "", "c:\\ARCHIVE.001"},
      {"README", "b:", "", "b:", "README", "", "b:README.001"},
      {".profile", "out", "", "out/", ".profile", "", "out/.profile.001"},
      {"my.data.lzh", "out/", "", "out/", "my", "", "out/my.001"},
      {"dir\\", "x", "", "x/", "", "dir\\", "x/.001"},
      {"/home/me/big.bin", "", "", "\\", "big", "/home/me/", "\\big.001"},
      // A ":" past a drive is the host name's own: no folder ends there.
      {"backup-01:55.tar", "out", "", "out/", "backup-01:55", "", "out/backup-01:55.001"},
      {"B:x:y.001", "out", "-C", "out/", "x:y", "B:", "B:x:y.001"},
      {"README", "dir:", "", "dir:/", "README", "", "dir:/README.001"},
      {"README", "B:dir:", "", "B:dir:\\", "README", "", "B:dir:\\README.001"},
      {"C:\\DATA\\ARCHIVE.001", "b:\\new", "-C", "b:\\new\\", "ARCHIVE", "C:\\DATA\\",
       "C:\\DATA\\ARCHIVE.001"},
  };
  for (const Case& c : cases) {
    sim.TakeOutput();
    EXPECT_EQ(Parse(r, {c.source, c.target, c.options}), -1);
    EXPECT_STREQ(r.paths.target_path, c.target_path) << c.source;
    EXPECT_STREQ(r.paths.base_name, c.base) << c.source;
    EXPECT_STREQ(r.paths.source_dir, c.source_dir) << c.source;
    EXPECT_STREQ(r.paths.piece_name, c.piece) << c.source;
  }
  // The loop drains the output before each case, so what is left here is from the last one, a
  // combine, which prints both folders.
  EXPECT_EQ(sim.TakeOutput(), "\n np ='b:\\new\\'\n np2='C:\\DATA\\'\n");
  // The counter stands at 1 after the parse, so this call moves on to .002.
  NextPieceName(r.paths, PieceFolder::kSource);
  EXPECT_STREQ(r.paths.piece_name, "C:\\DATA\\ARCHIVE.002");
}

// Three refusals at different steps: 256 characters fail the copy, 255 fit the copy but leave no
// room for the separator, and the last pair fits until the piece name is put together.
TEST(ParseCommandLine, RefusesLongTexts) {
  SimPlatform sim;
  JobRecords r;
  std::string long_text(256, 'x');
  EXPECT_EQ(Parse(r, {long_text.c_str(), "b"}), 1);
  EXPECT_NE(sim.TakeOutput().find("longer than 255 characters"), std::string::npos);
  std::string t255(255, 't');
  EXPECT_EQ(Parse(r, {"a", t255.c_str()}), 1);  // no room for the separator
  // The source is 100 characters long: 200 for the target, 1 for its separator, 100 for the base
  // and 4 for ".001" make 305.
  std::string t200(200, 't'), s200 = std::string(100, 's');
  EXPECT_EQ(Parse(r, {s200.c_str(), t200.c_str()}), 1);  // the piece name would pass 255
  // The output still holds the target refusal from above as well, so the text is searched for, not
  // compared whole.
  EXPECT_NE(sim.TakeOutput().find("piece name"), std::string::npos);
}

// NextPieceName moves the counter to 2 between the two runs, and the second PreparePaths must
// bring it back to 1. The target already ends in a separator by then and must not gain another.
TEST(PreparePaths, ResetsTheCounterEachRun) {
  SimPlatform sim;
  JobRecords r;
  r.settings.command = Command::Divide;
  std::strcpy(r.paths.source_path, "A:\\DATA\\BIG.LZH");
  std::strcpy(r.paths.target_path, "B:\\OUT");
  PreparePaths(r.settings, r.paths);
  NextPieceName(r.paths, PieceFolder::kTarget);
  PreparePaths(r.settings, r.paths);
  EXPECT_EQ(r.paths.piece_counter, 1);
  EXPECT_STREQ(r.paths.piece_name, "B:\\OUT\\BIG.001");
  EXPECT_EQ(sim.TakeOutput(), "");
  r.settings.command = Command::Combine;
  PreparePaths(r.settings, r.paths);
  EXPECT_STREQ(r.paths.piece_name, "A:\\DATA\\BIG.001");
  EXPECT_EQ(sim.TakeOutput(), "\n np ='B:\\OUT\\'\n np2='A:\\DATA\\'\n");
}

// Menu mode's refusals come back as the code Go ends the run with; the
// process goes on until then.
TEST(PreparePaths, GivesTheRefusalsCodeAfterItsLine) {
  // The second case passes each path check by itself and fails at the name: 7 characters of
  // target, 250 of base and 4 of suffix make 261.
  SimPlatform sim;
  const std::string t255(255, 't');
  const std::string s250(250, 's');
  struct Case {
    const char* source;
    const char* target;
    const char* what;
  } cases[] = {
      {"A:\\BIG.LZH", t255.c_str(), "target path"},  // no room for the separator
      {s250.c_str(), "B:\\OUT\\", "piece name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobRecords r;
    r.settings.command = Command::Divide;
    std::strcpy(r.paths.source_path, c.source);
    std::strcpy(r.paths.target_path, c.target);
    // A preset that is neither 0 nor 1, so a call that never assigned the code would show.
    int code = -1;
    EXPECT_EQ(RunToExit([&] { code = PreparePaths(r.settings, r.paths); }), -1);
    EXPECT_EQ(code, 1);
    const std::string out = sim.TakeOutput();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(
        out.rfind(std::string("karv: the ") + c.what + " is longer than 255 characters: '", 0), 0u)
        << out;
  }
}

// A piece name too long to hold: the name stays as it was and the code
// comes back, every time, without ending the process.
TEST(NextPieceName, RefusesANameTooLongToHold) {
  // 3 characters of folder, 250 of base and 4 of suffix make 257, two past the limit.
  SimPlatform sim;
  JobRecords r;
  std::strcpy(r.paths.target_path, "B:\\");
  std::strcpy(r.paths.base_name, std::string(250, 'b').c_str());
  std::strcpy(r.paths.piece_name, "before");
  int code = -1;
  EXPECT_EQ(RunToExit([&] { code = NextPieceName(r.paths, PieceFolder::kTarget); }), -1);
  EXPECT_EQ(code, 1);
  EXPECT_STREQ(r.paths.piece_name, "before");
  const std::string line = sim.TakeOutput();
  EXPECT_NE(line.find("karv: the piece name is longer than 255 characters"), std::string::npos);
  code = -1;
  EXPECT_EQ(RunToExit([&] { code = NextPieceName(r.paths, PieceFolder::kTarget); }), -1);
  EXPECT_EQ(code, 1);
  EXPECT_STREQ(r.paths.piece_name, "before");
  // The second refusal must print the very same line, so a failed call may not change what the
  // next one reports.
  EXPECT_EQ(sim.TakeOutput(), line);
}

}  // namespace
}  // namespace karv

namespace karv {
namespace {

// Either kind of slash ends a folder, and a path that ends in one has an empty name. A ":" counts
// only as the second character after a drive letter, so "1:x" is a whole name.
TEST(FileNameOf, LastComponentOfDosAndHostPaths) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"C:\\DATA\\A.LZH", "A.LZH"},
               {"A:B.LZH", "B.LZH"},
               {"/home/me/x.bin", "x.bin"},
               {"dir\\sub/y", "y"},
               {"plain", "plain"},
               {"C:\\DATA\\", ""},
               // A ":" past the drive is the host name's own.
               {"backup-2027-01-02T01:55.tar", "backup-2027-01-02T01:55.tar"},
               {"B:foo:bar.tar", "foo:bar.tar"},
               {"x:", ""},
               {"1:x", "1:x"}};
  for (const Case& c : cases) EXPECT_STREQ(FileNameOf(c.path), c.name) << c.path;
}

TEST(PieceNameOf, FormsNamesAsNextPieceNameDoes) {
  SimPlatform sim;
  JobRecords r;
  std::strcpy(r.paths.target_path, "B:\\OUT\\");
  std::strcpy(r.paths.source_dir, "A:\\SET\\");
  std::strcpy(r.paths.base_name, "BIG");
  char name[300];
  // The result is the length of the name: 7 for the folder, 3 for the base, 4 for ".007". The
  // number comes from the argument, while the counter in the records is still 0.
  EXPECT_EQ(PieceNameOf(r.paths, PieceFolder::kTarget, 7, name, sizeof name), 14);
  EXPECT_STREQ(name, "B:\\OUT\\BIG.007");
  PieceNameOf(r.paths, PieceFolder::kSource, 999, name, sizeof name);
  EXPECT_STREQ(name, "A:\\SET\\BIG.999");
}

}  // namespace
}  // namespace karv
