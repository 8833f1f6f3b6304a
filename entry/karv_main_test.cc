#include "entry/karv_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace karv
