#include "entry/karv_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combine/piece_set_test_support.h"
#include "platform/reporter.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

// The entry decides how each of these runs ends and returns the code; none
// ends the process below it.
TEST(RunKarv, ReturnsTheCodeTheProcessEndsWith) {
  const std::string long_text(256, 'x');
  struct Case {
    std::vector<const char*> args;
    const char* keys;  // for menu mode
    int code;
    const char* shown;  // a text the run shows
  } cases[] = {
      {{"--help"}, "", 0, "Usage :"},
      {{"--version"}, "", 0, "======"},
      {{"--no-such-option"}, "", 1, "--no-such-option"},
      {{"-h"}, "", 1, "Usage :"},
      {{"-v"}, "", 1, "======"},
      {{"a", "b", "?"}, "", 0, "Usage :"},
      {{long_text.c_str(), "b"}, "", 1, "karv: the source path is longer than 255 characters"},
      {{}, "q", 0, "F  :File sort  ="},
  };
  for (const Case& c : cases) {
    const std::string first = c.args.empty() ? "(menu)" : c.args[0];
    SCOPED_TRACE(first.substr(0, 20));
    SimPlatform sim;
    sim.AddKeys(c.keys);
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "karv");
    argv.push_back(nullptr);
    int code = -1;
    EXPECT_EQ(RunToExit([&] { code = RunKarv(static_cast<int>(argv.size()) - 1, argv.data()); }),
              -1);
    EXPECT_EQ(code, c.code);
    const std::string out = sim.TakeOutput();
    EXPECT_EQ(out.rfind("\nKARV  ", 0), 0u);
    EXPECT_NE(out.find(c.shown), std::string::npos) << out.substr(0, 200);
    EXPECT_EQ(sim.KeysLeft(), 0u);
  }
}

int RunArgs(std::vector<const char*> args) {
  args.insert(args.begin(), "karv");
  args.push_back(nullptr);
  int code = -1;
  EXPECT_EQ(RunToExit([&] { code = RunKarv(static_cast<int>(args.size()) - 1, args.data()); }), -1);
  // The next run of the process would choose again; other tests expect the terminal.
  SetReporter(TerminalReporter());
  return code;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// With --json standard output is the object alone: the banner, the lines and
// the media prompt go to standard error, and the prompt's keys are read as
// without it.
TEST(RunKarv, JsonRunPutsTheObjectAloneOnStandardOutput) {
  using namespace testing_sets;
  SimPlatform sim;
  sim.AddDrive('B', true);
  const std::string data = PatternBytes(3372, 1);
  std::vector<std::string> pieces = PieceContents(SetIdentity(), data, {1024, 1024, 1024, 300});
  AddRecords(&pieces, data.size(), nullptr);
  SimPlatform::WriteFile(sim.DriveDir('B') + "/DATA.001", pieces[0]);
  sim.AddKey(' ');
  EXPECT_EQ(RunArgs({"--json", "--test", "B:DATA.001"}), 1);
  const std::string out = sim.TakeOutput();
  EXPECT_EQ(out.rfind("{\n  \"format\": \"karv-set/1\",\n  \"command\": \"test\",\n", 0), 0u)
      << out;
  EXPECT_NE(out.find("{\"name\": \"B:DATA.001\", \"place\": 1, \"number\": 1, \"label\": \"1\", "
                     "\"data_bytes\": 1024, \"state\": \"ok\", \"reason\": null},\n"
                     "    {\"name\": \"B:DATA.002\", \"place\": 2, \"number\": null, "
                     "\"label\": null, \"data_bytes\": 0, \"state\": \"missing\", "
                     "\"reason\": null}\n  ],"),
            std::string::npos)
      << out;
  EXPECT_TRUE(EndsWith(out,
                       "\"verdict\": \"not intact\",\n"
                       "  \"verdict_line\": \"Set not intact: 1 missing.\",\n"
                       "  \"survives\": null,\n"
                       "  \"given_up_at\": \"B:DATA.002\",\n  \"no_set\": null,\n"
                       "  \"exit_code\": 1\n}\n"))
      << out;
  const std::string& err = sim.ErrOutput();
  EXPECT_EQ(err.rfind("\nKARV  ", 0), 0u) << err;
  EXPECT_NE(err.find("\nTesting\nB:DATA.001  piece 1  1024 bytes  ok\n"
                     "There is no combining source file. 'B:DATA.002'\t\t\t\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Abort[Space]"), std::string::npos) << err;
  EXPECT_TRUE(EndsWith(err,
                       "B:DATA.002  missing\nTest given up at 'B:DATA.002'.\n"
                       "Set not intact: 1 missing.\n"))
      << err;
  EXPECT_EQ(sim.KeysLeft(), 0u);
}

// Without --test or --list, and where a screen wins, nothing goes to
// standard error.
TEST(RunKarv, JsonRefusedOrOutrankedStaysOnTheTerminal) {
  struct Case {
    std::vector<const char*> args;
    int code;
    const char* shown;
  } cases[] = {
      {{"--json"}, 1, "karv: option '--json' needs --test or --list (see karv --help)\n"},
      {{"a", "b", "--json"}, 1, "karv: option '--json' needs --test or --list (see karv --help)\n"},
      {{"--json", "--help", "--test=a.001"}, 0, "Usage :"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    SimPlatform sim;
    EXPECT_EQ(RunArgs(c.args), c.code);
    const std::string out = sim.TakeOutput();
    EXPECT_EQ(out.rfind("\nKARV  ", 0), 0u) << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_EQ(sim.ErrOutput(), "");
  }
}

// A combine to "-": standard output holds the file's bytes alone; the
// banner, the lines and a refusal go to standard error.
TEST(RunKarv, CombineToStandardOutputPutsTheFileAloneOnIt) {
  using namespace testing_sets;
  SimPlatform sim;
  const std::string data = PatternBytes(3372, 1);
  std::vector<std::string> pieces = PieceContents(SetIdentity(), data, {1024, 1024, 1024, 300});
  AddRecords(&pieces, data.size(), nullptr);
  for (size_t i = 0; i < pieces.size(); ++i) {
    SimPlatform::WriteFile(sim.DriveDir('A') + "/DATA.00" + std::to_string(i + 1), pieces[i]);
  }
  EXPECT_EQ(RunArgs({"A:DATA.001", "-", "-C"}), 0);
  EXPECT_EQ(sim.TakeOutput(), "");
  EXPECT_EQ(sim.TakeDataOutput(), data);
  EXPECT_TRUE(sim.CarriesDataOnStandardOutput());
  std::string err = sim.ErrOutput();
  EXPECT_EQ(err.rfind("\nKARV  ", 0), 0u) << err;
  EXPECT_NE(err.find("\nCombining\n"), std::string::npos) << err;
  EXPECT_TRUE(EndsWith(err, "File[-] is complited on combining.\t\t\t\t\t\n")) << err;

  SimPlatform refused;
  EXPECT_EQ(RunArgs({"A:DATA.001", "-", "-C", "--name=x"}), 1);
  EXPECT_EQ(refused.TakeOutput(), "");
  EXPECT_EQ(refused.DataOutput(), "");
  EXPECT_TRUE(EndsWith(refused.ErrOutput(),
                       "karv: option '--name' cannot name standard output: the TARGET is '-' "
                       "(see karv --help)\n"))
      << refused.ErrOutput();

  // A line refused while its options are read goes to standard error too,
  // never into the data's stream.
  struct Case {
    std::vector<const char*> args;
    const char* line;
  };
  for (const Case& c : std::vector<Case>{
           {{"A:DATA.001", "-", "-C", "--nmae=x"}, "karv: unknown option '--nmae'"},
           {{"A:DATA.001", "-", "-C", "--name=a/b"},
            "karv: option '--name' needs a plain file name"},
           {{"--size=0", "A:DATA.001", "-", "-C"}, "karv: bad value '0' for option '--size'"}}) {
    SimPlatform early;
    EXPECT_EQ(RunArgs(c.args), 1) << c.line;
    EXPECT_EQ(early.TakeOutput(), "") << c.line;
    EXPECT_EQ(early.DataOutput(), "") << c.line;
    EXPECT_NE(early.ErrOutput().find(c.line), std::string::npos) << early.ErrOutput();
  }
}

// Standard output closed from the start: a run whose data goes there is
// refused in one line on standard error, exit code 1, before a piece is read;
// a run that only prints goes on.
TEST(RunKarv, ClosedStandardOutputRefusesARunThatWritesDataThere) {
  using namespace testing_sets;
  struct Case {
    std::vector<const char*> args;
    int code;
  };
  const Case cases[] = {
      {{"A:DATA.001", "-", "-C"}, 1},
      {{"--test=A:DATA.001", "--json"}, 1},
      {{"--list=A:DATA.001", "--json"}, 1},
      {{"--test=A:DATA.001"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    SimPlatform sim;
    sim.SetStandardOutputClosed();
    const std::string data = PatternBytes(3372, 1);
    std::vector<std::string> pieces = PieceContents(SetIdentity(), data, {1024, 1024, 1024, 300});
    AddRecords(&pieces, data.size(), nullptr);
    for (size_t i = 0; i < pieces.size(); ++i) {
      SimPlatform::WriteFile(sim.DriveDir('A') + "/DATA.00" + std::to_string(i + 1), pieces[i]);
    }
    EXPECT_EQ(RunArgs(c.args), c.code);
    const std::string line = "karv: standard output is closed: nowhere to write the data\n";
    if (c.code == 0) {
      EXPECT_EQ(sim.ErrOutput().find(line), std::string::npos) << sim.ErrOutput();
      continue;
    }
    EXPECT_EQ(sim.DataOutput(), "");
    EXPECT_EQ(sim.TakeOutput(), "");
    const std::string err = sim.ErrOutput();
    EXPECT_EQ(err.rfind("\nKARV  ", 0), 0u) << err;
    EXPECT_TRUE(EndsWith(err, "\n" + line)) << err;
    EXPECT_EQ(err.find("\nTesting"), std::string::npos) << err;
    EXPECT_EQ(err.find("\nCombining"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace karv
