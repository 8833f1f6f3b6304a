#include "platform/host_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace karv {
namespace {

// A folder of its own for what the commands write.
class HostCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/karv-command-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    const std::string rm = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(rm.c_str()), 0);
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  CommandEnd Run(const std::string& command, const char* const* vars = nullptr, size_t n = 0) {
    return HostRunCommand(("cd '" + dir_ + "' && " + command).c_str(), vars, n);
  }
  std::string dir_;
};

TEST_F(HostCommand, ExitCodesAndSignalsAsTheyEnded) {
  const struct {
    const char* command;
    CommandEnd::How how;
    int code;
  } cases[] = {
      {"true", CommandEnd::How::kExited, 0},
      {"exit 3", CommandEnd::How::kExited, 3},
      {"no-such-command-here 2>/dev/null", CommandEnd::How::kExited, 127},
      {"kill -TERM $$", CommandEnd::How::kKilled, SIGTERM},
      {"kill -KILL $$", CommandEnd::How::kKilled, SIGKILL},
  };
  for (const auto& c : cases) {
    const CommandEnd end = Run(c.command);
    EXPECT_EQ(end.how, c.how) << c.command;
    EXPECT_EQ(end.code, c.code) << c.command;
  }
}

TEST_F(HostCommand, VariablesSetAndRemovedTheRestKept) {
  setenv("KARV_LAST_PIECE", "stale", 1);
  setenv("KARV_TEST_KEPT", "kept", 1);
  const char* vars[] = {"KARV_PIECE=out/a b.001", "KARV_PIECE_NUMBER=R01", "KARV_LAST_PIECE"};
  const CommandEnd end = Run(
      "printf '%s|%s|%s|%s' \"$KARV_PIECE\" \"$KARV_PIECE_NUMBER\" \"${KARV_LAST_PIECE-unset}\" "
      "\"$KARV_TEST_KEPT\" > vars",
      vars, 3);
  unsetenv("KARV_LAST_PIECE");
  unsetenv("KARV_TEST_KEPT");
  EXPECT_EQ(end.how, CommandEnd::How::kExited);
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(Read("vars"), "out/a b.001|R01|unset|kept");
}

// Standard input is /dev/null (nothing to read, no key taken from the
// terminal); standard output is standard error's file.
TEST_F(HostCommand, InputFromDevNullOutputOntoStandardError) {
  const CommandEnd end =
      Run("cat > input; [ /proc/self/fd/1 -ef /proc/self/fd/2 ] && echo same > fds; "
          "[ /dev/stdin -ef /dev/null ] && echo null > in");
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(Read("input"), "");
  EXPECT_EQ(Read("fds"), "same\n");
  EXPECT_EQ(Read("in"), "null\n");
}

// The program ignores SIGPIPE for itself; a command has it at its default,
// so that a pipe in it ends as in a shell.
TEST_F(HostCommand, SignalsTheProcessIgnoresAreDefaultAgain) {
  struct sigaction before;
  sigaction(SIGPIPE, nullptr, &before);
  signal(SIGPIPE, SIG_IGN);
  const CommandEnd end = Run("kill -PIPE $$");
  sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(end.how, CommandEnd::How::kKilled);
  EXPECT_EQ(end.code, SIGPIPE);
}

// With a hook for the first output, the command's standard output and
// error come onto the process's standard error through karv, the hook
// called once before the first of them and never for a command that prints
// nothing; the run ends with the shell, not with a writer it left behind.
TEST_F(HostCommand, FirstOutputHookBeforeTheCommandsFirstBytes) {
  const struct {
    const char* command;
    int calls;
    const char* err;
  } cases[] = {
      {"true", 0, ""},
      {"echo out; echo err >&2; echo out", 1, "out\nerr\nout\n"},
      {"(sleep 3; echo late) & echo now", 1, "now\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    struct Seen {
      int calls = 0;
    } seen;
    const std::string err_path = dir_ + "/err";
    const int saved = dup(STDERR_FILENO);
    FILE* err = std::fopen(err_path.c_str(), "w");
    ASSERT_NE(err, nullptr);
    dup2(fileno(err), STDERR_FILENO);
    CommandOutputHook hook;
    hook.context = &seen;
    hook.call = [](void* context) { ++static_cast<Seen*>(context)->calls; };
    const time_t began = time(nullptr);
    const CommandEnd end =
        HostRunCommand(("cd '" + dir_ + "' && " + c.command).c_str(), nullptr, 0, hook);
    const time_t took = time(nullptr) - began;
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(err);
    EXPECT_EQ(end.how, CommandEnd::How::kExited);
    EXPECT_EQ(seen.calls, c.calls);
    EXPECT_EQ(Read("err"), c.err);
    EXPECT_LT(took, 3);
  }
}

}  // namespace
}  // namespace karv
