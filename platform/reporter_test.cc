#include "platform/reporter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

// Chooses a reporter for one case and gives the terminal back after it.
class ReporterTest : public ::testing::Test {
 protected:
  ~ReporterTest() override { SetReporter(TerminalReporter()); }
  SimPlatform sim_;
};

// What every console writer sends, once each.
void WriteOneOfEach() {
  ConsolePrint("Deviding %s\n", "A:\\X.LZH");
  ConsoleText("\x83\x81\n");  // a Shift JIS program text
  ConsoleRaw("\b \b", 3);
}

TEST_F(ReporterTest, TheTerminalIsTheDefault) {
  EXPECT_EQ(&CurrentReporter(), &TerminalReporter());
  sim_.SetUtf8(true);
  WriteOneOfEach();
  EXPECT_EQ(sim_.Output(), "Deviding A:\\X.LZH\n\xE3\x83\xA1\n\b \b");
  EXPECT_EQ(sim_.ErrOutput(), "");
}

TEST_F(ReporterTest, TheChosenTargetGetsTheSameBytes) {
  struct Case {
    bool utf8;
    const char* bytes;
  } cases[] = {
      {true, "Deviding A:\\X.LZH\n\xE3\x83\xA1\n\b \b"},
      {false, "Deviding A:\\X.LZH\n\x83\x81\n\b \b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    SimPlatform sim;
    sim.SetUtf8(c.utf8);
    SetReporter(ErrorReporter());
    WriteOneOfEach();
    EXPECT_EQ(sim.ErrOutput(), c.bytes);
    EXPECT_EQ(sim.Output(), "");
    SetReporter(TerminalReporter());
    WriteOneOfEach();
    EXPECT_EQ(sim.Output(), c.bytes);
    EXPECT_EQ(sim.ErrOutput(), c.bytes);  // nothing more went there
  }
}

}  // namespace
}  // namespace karv
