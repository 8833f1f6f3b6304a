#include "platform/terminal_output.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/sim_platform.h"

namespace karv {
namespace {

std::string Sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

// What a TerminalOutput sends to stdout for the given writes, read back
// through a pipe put in place of stdout for the test.
std::string SentToStdout(bool terminal, bool utf8, const std::vector<std::string>& writes,
                         bool finish = false) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  {
    TerminalOutput out;
    out.SetIsTerminal(terminal, utf8);
    out.RestartClock();
    for (const std::string& w : writes) out.Write(w.data(), w.size());
    if (finish) {
      out.Finish();
    } else {
      out.Flush();
    }
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t r; (r = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(r));
  close(fds[0]);
  return got;
}

// Another program's output starts on a line of its own: a line feed only
// after bytes that left the line started, and on a terminal the lines below
// cleared.
TEST(TerminalOutput, LineForOthersAfterTheLineThatStands) {
  struct Case {
    bool terminal;
    std::vector<std::string> writes;
    std::string sent;
  };
  const Case cases[] = {
      {false, {"Div.targetfile =a.001\r"}, "Div.targetfile =a.001\r\n"},
      {false, {"done\n"}, "done\n"},
      {false, {}, ""},
      {true, {"Div.targetfile =a.001\r"}, "Div.targetfile =a.001\r\n\x1b[J"},
      {true, {"x\n", "\x1bM\x1bM"}, "x\n\x1bM\x1bM\n\x1b[J"},
      {true, {"done\n"}, "done\n\x1b[J"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    {
      TerminalOutput out;
      out.SetIsTerminal(c.terminal, false);
      for (const std::string& w : c.writes) out.Write(w.data(), w.size());
      out.StartLineForOthers();
      const char after[] = "!";
      out.Write(after, 1);
      out.Flush();
    }
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t r; (r = read(fds[0], buf, sizeof buf)) > 0;) {
      got.append(buf, static_cast<size_t>(r));
    }
    close(fds[0]);
    EXPECT_EQ(got, c.sent + "!") << c.writes.size();
  }
}

TEST(TerminalOutput, PipesAndFilesGetTheBytesAsWritten) {
  const std::vector<std::string> writes = {"\x1b[2J", "File [a] divide complited\t\t\t\t\t\n",
                                           "ab\tc\r\n"};
  EXPECT_EQ(SentToStdout(false, false, writes),
            "\x1b[2JFile [a] divide complited\t\t\t\t\t\nab\tc\r\n");
}

// One column for the whole output: a TAB is counted from where the earlier
// writes left the cursor, and a clear screen is homed before the count.
TEST(TerminalOutput, TerminalsGetTheDosConsoleColumns) {
  EXPECT_EQ(SentToStdout(true, false, {"File [a] ", "divide complited", "\t\t\t\t\t\n"}),
            "File [a] divide complited" + Sp(39) + "\n");
  EXPECT_EQ(SentToStdout(true, false, {"abc", "\x1b[2J", "\tx"}), "abc\x1b[2J\x1b[H" + Sp(8) + "x");
  // UTF-8: a wide character takes two columns, even cut over two writes.
  EXPECT_EQ(SentToStdout(true, true, {"\xE3\x81", "\x82x\t"}), "\xE3\x81\x82x" + Sp(5));
  // Shift JIS (the C locale): a double-byte character takes two columns.
  EXPECT_EQ(SentToStdout(true, false,
                         {"\x81\x9A"
                          "x\t"}),
            "\x81\x9A"
            "x" +
                Sp(5));
}

// At the end of the run a terminal is cleared below the last line (what
// the run went back up over, a media prompt's second line); a pipe or a
// file gets the bytes as written.
TEST(TerminalOutput, TheEndClearsATerminalBelowTheLastLine) {
  const std::vector<std::string> writes = {"Restart[Return], Abort[Space]\n", "\x1bM\x1bM",
                                           "File [a] divide complited\t\t\t\t\t\n"};
  EXPECT_EQ(
      SentToStdout(true, false, writes, true),
      "Restart[Return], Abort[Space]\n\x1bM\x1bMFile [a] divide complited" + Sp(39) + "\n\x1b[J");
  EXPECT_EQ(SentToStdout(false, false, writes, true),
            "Restart[Return], Abort[Space]\n\x1bM\x1bMFile [a] divide complited\t\t\t\t\t\n");
  // A character still held goes out before the clear.
  EXPECT_EQ(SentToStdout(true, true, {"x\xE3\x81"}, true), "x\xE3\x81\x1b[J");
}

TEST(TerminalBytes, ClearScreenIsHomedEveryTime) {
  DosColumns columns = DosColumnsStart(false);
  std::string out;
  TerminalBytes(&columns, "a\x1b[2Jb\x1b[2J\t", 11, &out);
  EXPECT_EQ(out, "a\x1b[2J\x1b[Hb\x1b[2J\x1b[H" + Sp(8));
  EXPECT_EQ(columns.column, 8);
}

// The simulated platform acts as a terminal when told to: the console's
// texts, its line input's echo included, are counted on one line.
TEST(SimPlatformTerminal, LineEchoAndTextsShareTheColumn) {
  SimPlatform sim;
  ConsolePrint("ab\t|\n");
  EXPECT_EQ(sim.TakeOutput(), "ab\t|\n");  // not a terminal: as written
  sim.SetTerminal(true);
  ConsolePrint("Name :");
  sim.AddKeys("xyz\r");
  char line[16];
  ASSERT_EQ(ReadLine(line, sizeof line), 3);
  ConsolePrint("\t|\n");
  EXPECT_EQ(sim.TakeOutput(), "Name :xyz" + Sp(7) + "|\n");
  sim.SetUtf8(true);
  ConsoleText("\x82\xA0\t|");  // a hiragana, converted: two columns
  EXPECT_EQ(sim.TakeOutput(), "\xE3\x81\x82" + Sp(6) + "|");
}

// A stdout that takes nothing (a full disk) is remembered for the end of
// the run: its exit code turns 1 with one line on stderr.
TEST(TerminalOutput, AFailedWriteIsKeptForTheExit) {
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  dup2(full, STDOUT_FILENO);
  close(full);
  // Checked once stdout is back: a failure report would go to /dev/full.
  int held = -1, error = 0, later = 0;
  {
    TerminalOutput out;
    out.RestartClock();
    out.Write("Listing\n", 8);
    held = out.WriteError();  // held, not yet sent
    out.Flush();
    error = out.WriteError();
    out.Write("more\n", 5);
    out.Flush();
    later = out.WriteError();
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(later, error);  // the first failure stays
  EXPECT_EQ(error, ENOSPC);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(stderr);
  const int saved_err = dup(STDERR_FILENO);
  dup2(fds[1], STDERR_FILENO);
  const int failed = CheckedExitCode(0, ENOSPC);
  const int kept = CheckedExitCode(3, ENOSPC);
  const int clean = CheckedExitCode(0, 0);
  dup2(saved_err, STDERR_FILENO);
  close(saved_err);
  close(fds[1]);
  std::string got;
  char buf[512];
  for (ssize_t r; (r = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(r));
  close(fds[0]);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(kept, 3);
  EXPECT_EQ(clean, 0);
  const std::string line = "karv: cannot write standard output: No space left on device\n";
  EXPECT_EQ(got, line + line);
  EXPECT_EQ(SentToStdout(false, false, {"ok\n"}), "ok\n");  // a pipe takes it all
}

}  // namespace
}  // namespace karv
