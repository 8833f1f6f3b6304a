#include "app/empty_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim_platform.h"

namespace karv {
namespace {

TEST(RefuseEmptyPaths, OneLineForAnEmptySourceOrTarget) {
  SimPlatform sim;
  struct Case {
    std::vector<const char*> args;
    int code;
    const char* out;
  } cases[] = {
      {{"mid.bin", "", "-1B"}, 1, "karv: the target path is empty (see karv --help)\n"},
      {{"mid.bin", ""}, 1, "karv: the target path is empty (see karv --help)\n"},
      {{"", "out", "-C"}, 1, "karv: the source path is empty (see karv --help)\n"},
      {{"", ""}, 1, "karv: the source path is empty (see karv --help)\n"},
      {{"", "out", "-V"}, 1, "karv: the source path is empty (see karv --help)\n"},
      {{"mid.bin", "out", ""}, 0, ""},  // an empty option string is no path
      {{"mid.bin", "out"}, 0, ""},
      {{"mid.bin", "b:", "-1"}, 0, ""},
      {{}, 0, ""},                // menu mode
      {{""}, 0, ""},              // a lone first argument is no SOURCE TARGET line
      {{"", "", "", ""}, 0, ""},  // nor are four arguments (menu mode)
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "karv");
    sim.TakeOutput();
    EXPECT_EQ(RefuseEmptyPaths(static_cast<int>(args.size()), args.data()), c.code) << args.size();
    EXPECT_EQ(sim.TakeOutput(), c.out);
  }
}

}  // namespace
}  // namespace karv
