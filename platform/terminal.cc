#include "platform/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace karv {
namespace {

struct termios g_saved;
struct termios g_raw_state;
volatile sig_atomic_t g_raw = 0;
bool g_raw_made = false;  // g_raw_state holds the raw mode EnableRawMode set
// The terminal the keys come from: stdin, or /dev/tty when stdin carries
// no keys.
int g_key_fd = STDIN_FILENO;
// The screen-change pipe: read end, write end.
int g_change_pipe[2] = {-1, -1};

void OnScreenChange(int) {
  const int saved_errno = errno;
  const char note = 1;
  // A full pipe already says that something changed.
  const ssize_t written = write(g_change_pipe[1], &note, 1);
  (void)written;
  errno = saved_errno;
}

void InstallStopHandler();

// Ctrl-Z: the shell gets its terminal back as it was; on fg (SIGCONT) the
// run goes on in raw mode. SIGTSTP is blocked while its handler runs, so it
// is let through for the stop itself.
void OnStop(int) {
  const int saved_errno = errno;
  const bool was_raw = g_raw != 0;
  // The shell may have taken the terminal back already (it saw the rest of
  // the job stop): a mode change from the background must not stop the run
  // on SIGTTOU, or the stop below would be a second one that fg never ends.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  if (was_raw) tcsetattr(g_key_fd, TCSAFLUSH, &g_saved);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  InstallStopHandler();
  sigprocmask(SIG_BLOCK, &ttou, &before);
  if (was_raw) tcsetattr(g_key_fd, TCSAFLUSH, &g_raw_state);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved_errno;
}

void InstallStopHandler() {
  struct sigaction sa = {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
}

}  // namespace

void RestoreTerminal() {
  if (g_raw) {
    tcsetattr(g_key_fd, TCSAFLUSH, &g_saved);
    g_raw = 0;
  }
}

bool LeaveRawMode() {
  if (!g_raw) return false;
  RestoreTerminal();
  return true;
}

void ReturnToRawMode() {
  if (g_raw || !g_raw_made) return;
  // From the background the change must not stop the run on SIGTTOU.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  if (tcsetattr(g_key_fd, TCSAFLUSH, &g_raw_state) == 0) g_raw = 1;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool EnableRawMode(int fd) {
  if (g_raw) return false;
  if (!isatty(fd)) return false;
  // A run in the background leaves its terminal to the foreground: a mode
  // change from there would stop it on SIGTTOU before it has done anything.
  // (A terminal that is not the run's own has no say: -1.)
  const pid_t foreground = tcgetpgrp(fd);
  if (foreground > 0 && foreground != getpgrp()) return false;
  if (tcgetattr(fd, &g_saved) != 0) return false;
  g_key_fd = fd;
  struct termios raw = g_saved;
  // Output processing stays on so that "\n" still starts a new line.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | BRKINT | INPCK | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(g_key_fd, TCSAFLUSH, &raw) != 0) return false;
  g_raw_state = raw;
  g_raw_made = true;
  g_raw = 1;
  // Started with stops ignored (no job control to resume it): leave it so.
  struct sigaction current;
  if (sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
    InstallStopHandler();
  }
  std::atexit(RestoreTerminal);
  return true;
}

void WatchScreenChanges() {
  if (g_change_pipe[0] >= 0) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  for (int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  g_change_pipe[0] = fds[0];
  g_change_pipe[1] = fds[1];
  struct sigaction sa = {};
  sa.sa_handler = OnScreenChange;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // file work goes on undisturbed
  sigaction(SIGWINCH, &sa, nullptr);
  sigaction(SIGCONT, &sa, nullptr);
}

int ScreenChangeFd() { return g_change_pipe[0]; }

bool TakeScreenChange() {
  if (g_change_pipe[0] < 0) return false;
  bool changed = false;
  char buf[64];
  ssize_t r;
  while ((r = read(g_change_pipe[0], buf, sizeof buf)) > 0 || (r < 0 && errno == EINTR)) {
    if (r > 0) changed = true;
  }
  return changed;
}

bool TerminalSize(int* columns, int* rows) {
  struct winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *columns = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

}  // namespace karv
