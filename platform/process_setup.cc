#include "platform/process_setup.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/exit_files.h"
#include "platform/full_screen.h"
#include "platform/reserved_files.h"
#include "platform/terminal.h"
#include "platform/terminal_output.h"

namespace karv {
namespace {

// The locale the environment names for characters: LC_ALL, else LC_CTYPE,
// else LANG, the first one set; whether it names UTF-8.
bool LocaleNameSaysUtf8() {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(var);
    if (name != nullptr && *name != '\0') break;
    name = nullptr;
  }
  if (name == nullptr) return false;
  std::string lower;
  for (const char* c = name; *c != '\0'; ++c) {
    lower += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// Where an early end's lines go: the terminal on standard output, unless
// that carries the run's data.
volatile sig_atomic_t g_text_fd = STDOUT_FILENO;
// Whether g_text_fd is a terminal: only a terminal gets escape sequences.
volatile sig_atomic_t g_text_is_terminal = 0;
bool g_stdout_was_closed = false;
// The process group of the --exec command running now (its shell's pid), or 0.
volatile sig_atomic_t g_command_group = 0;

// How long an early end waits for the command's group to end on the signal
// passed on, before it kills what is left: a command that ignores it must
// not hold the run's end for ever.
constexpr int kCommandWaitTenths = 50;

// Passes sig on to the command's group and waits for the group to be gone
// (its shell reaped, no member left), so nothing of it runs on after the
// run's end is reported.
// Waits up to tenths tenths of a second for the group to be gone; reaped
// says whether its shell was.
bool WaitForGroupEnd(pid_t group, int tenths, bool* reaped) {
  for (int tenth = 0;; ++tenth) {
    if (!*reaped) *reaped = waitpid(group, nullptr, WNOHANG) != 0;
    if (*reaped && kill(-group, 0) != 0) return true;
    if (tenth == tenths) return false;
    const struct timespec pause = {0, 100000000};
    nanosleep(&pause, nullptr);
  }
}

void EndCommandGroup(pid_t group, int sig) {
  kill(-group, sig);
  bool reaped = false;
  if (WaitForGroupEnd(group, kCommandWaitTenths, &reaped)) return;
  kill(-group, SIGKILL);
  // A killed process is gone a moment after the kill, not at it.
  WaitForGroupEnd(group, 10, &reaped);
}

void WriteAll(const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(g_text_fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void OnSignal(int sig) {
  const pid_t group = g_command_group;
  if (group > 0) EndCommandGroup(group, sig);
  ReleaseWatchedFiles();
  RestoreTerminal();
  const bool terminal = g_text_is_terminal != 0;
  const char* text = InterruptedText(FullScreenDrawn(), terminal);
  WriteAll(text, std::strlen(text));
  RemoveDoomedFile();
  char partial[4200];
  WriteAll(partial, PartialFileLine(partial, sizeof partial));
  if (terminal) WriteAll(kEraseBelow, sizeof kEraseBelow - 1);
  _exit(1);
}

}  // namespace

const char* InterruptedText(bool full_screen, bool terminal) {
  // A file or a pipe keeps the line alone, without a terminal's controls.
  if (!terminal) return "\nkarv: interrupted\n";
  // The menu's rows would stand around a line written at the cursor.
  if (full_screen) return "\x1b[0m\x1b[?25h\x1b[2J\x1b[Hkarv: interrupted\n";
  return "\x1b[0m\x1b[?25h\r\n\x1b[Kkarv: interrupted\x1b[K\n";
}

void SetUpProcess() {
  // A file must never get descriptor 0, 1 or 2: keep them open.
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      if (fd == STDOUT_FILENO) g_stdout_was_closed = true;
      int n = open("/dev/null", O_RDWR);
      if (n >= 0 && n != fd) {
        dup2(n, fd);
        close(n);
      }
    }
  }
  signal(SIGPIPE, SIG_IGN);
  // A write past a file-size limit then fails (EFBIG) and is reported as a
  // failed write, instead of the signal ending the run without a word.
  signal(SIGXFSZ, SIG_IGN);
}

bool ConsoleWantsUtf8() {
  bool utf8;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* cs = nl_langinfo(CODESET);
    utf8 = cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
  } else {
    // A locale the machine does not have (LANG=ja_JP.UTF-8 over ssh, in a
    // container): its name still says what the terminal wants.
    utf8 = LocaleNameSaysUtf8();
  }
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

bool StandardOutputWasClosed() { return g_stdout_was_closed; }

void SetCommandGroup(int group) { g_command_group = group; }

void SayEarlyEndOnStandardError() {
  g_text_fd = STDERR_FILENO;
  g_text_is_terminal = isatty(STDERR_FILENO) != 0;
}

void InstallInterruptHandlers() {
  g_text_is_terminal = isatty(g_text_fd) != 0;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);  // Ctrl-\ still raises it in raw mode
}

}  // namespace karv
