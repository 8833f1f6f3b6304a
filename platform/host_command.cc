#include "platform/host_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_errors.h"
#include "platform/process_setup.h"
#include "platform/standard_output.h"

extern char** environ;

namespace karv {
namespace {

// The signals the process catches or ignores for itself: a child has them
// at their defaults (a caught one is reset by the exec anyway, but must not
// run its handler in the child before it).
constexpr int kOwnSignals[] = {SIGINT,   SIGTERM, SIGHUP,  SIGQUIT, SIGTSTP,
                               SIGWINCH, SIGCONT, SIGPIPE, SIGXFSZ};

size_t NameLength(const char* var) {
  const char* eq = std::strchr(var, '=');
  return eq != nullptr ? static_cast<size_t>(eq - var) : std::strlen(var);
}

bool Names(const char* entry, const char* var) {
  const size_t n = NameLength(var);
  return std::strncmp(entry, var, n) == 0 && entry[n] == '=';
}

std::vector<std::string> EnvironmentWith(const char* const* vars, size_t count) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    bool given = false;
    for (size_t i = 0; i < count && !given; ++i) given = Names(*e, vars[i]);
    if (!given) env.push_back(*e);
  }
  for (size_t i = 0; i < count; ++i) {
    if (std::strchr(vars[i], '=') != nullptr) env.push_back(vars[i]);
  }
  return env;
}

// In the child, between fork and exec: only calls that are safe there. Why
// it could not start goes back as its errno on report_fd. output_fd (-1:
// none) takes its standard output and error, else its output goes onto the
// process's standard error.
[[noreturn]] void StartShell(const char* command, char* const* envp, int report_fd, int output_fd) {
  int error = 0;
  // A group of its own, so that a signal ending the run reaches all of the
  // command (the shell and what it started) and nothing else.
  setpgid(0, 0);
  const int null_fd = open("/dev/null", O_RDONLY);
  const bool output_set =
      output_fd < 0 ? dup2(STDERR_FILENO, STDOUT_FILENO) >= 0
                    : dup2(output_fd, STDOUT_FILENO) >= 0 && dup2(output_fd, STDERR_FILENO) >= 0;
  if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || !output_set) {
    error = errno;
  } else {
    if (null_fd > STDERR_FILENO) close(null_fd);
    for (int sig : kOwnSignals) {
      struct sigaction now;
      const bool ignored_by_parent = sig != SIGPIPE && sig != SIGXFSZ &&
                                     sigaction(sig, nullptr, &now) == 0 &&
                                     now.sa_handler == SIG_IGN;
      if (!ignored_by_parent) signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const char* argv[] = {"sh", "-c", command, nullptr};
    execve("/bin/sh", const_cast<char* const*>(argv), envp);
    error = errno;
  }
  ssize_t written;
  do {
    written = write(report_fd, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  _exit(127);
}

// Waits for the shell to end, whatever signals come meanwhile: 0, or the
// wait's errno.
int WaitForShell(pid_t pid, int* status) {
  pid_t waited;
  do {
    waited = waitpid(pid, status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited < 0 ? errno : 0;
}

// Copies what the command writes on fd onto standard error, first_output
// called before its first bytes, until the shell pid has ended (its status
// in *status) and what it left in the pipe is read; the end of the pipe
// alone is no end, nor is a writer it left behind a reason to wait on. The
// errno of a wait that failed, or 0.
int CopyOutputUntilEnd(int fd, pid_t pid, int* status, const CommandOutputHook& first_output) {
  bool said = false;
  bool ended = false;
  bool open = true;
  char buffer[4096];
  while (open) {
    struct pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, ended ? 0 : 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (!said && first_output.call != nullptr) first_output.call(first_output.context);
      said = true;
      WriteAllToStandardError(buffer, static_cast<size_t>(got));
      continue;
    }
    if (ended) break;
    ended = waitpid(pid, status, WNOHANG) == pid;
    open = ready == 0;  // a failed poll: the wait below ends it
  }
  if (ended) return 0;
  return WaitForShell(pid, status);
}

CommandEnd NotStarted(int host_errno) {
  CommandEnd end;
  end.how = CommandEnd::How::kNotStarted;
  end.code = DosErrorOf(host_errno);
  return end;
}

}  // namespace

CommandEnd HostRunCommand(const char* command, const char* const* vars, size_t count,
                          const CommandOutputHook& first_output) {
  std::vector<std::string> env = EnvironmentWith(vars, count);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return NotStarted(errno);
  int output[2] = {-1, -1};
  if (first_output.call != nullptr && pipe2(output, O_CLOEXEC) != 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return NotStarted(error);
  }
  // No handler of the process may run in the child before its exec.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  const pid_t pid = fork();
  if (pid == 0) StartShell(command, envp.data(), report[1], output[1]);
  const int fork_errno = errno;
  if (pid > 0) {
    setpgid(pid, pid);  // either side may be first
    SetCommandGroup(pid);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(report[1]);
  if (output[1] >= 0) close(output[1]);
  if (pid < 0) {
    close(report[0]);
    if (output[0] >= 0) close(output[0]);
    return NotStarted(fork_errno);
  }
  // The report end closes at the exec; an errno before it is a shell that
  // never started.
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  int wait_errno = 0;
  if (output[0] >= 0) {
    wait_errno = CopyOutputUntilEnd(output[0], pid, &status, first_output);
    close(output[0]);
  } else {
    wait_errno = WaitForShell(pid, &status);
  }
  SetCommandGroup(0);
  if (got == static_cast<ssize_t>(sizeof child_errno)) return NotStarted(child_errno);
  CommandEnd end;
  if (wait_errno != 0) return NotStarted(wait_errno);
  if (WIFSIGNALED(status)) {
    end.how = CommandEnd::How::kKilled;
    end.code = WTERMSIG(status);
  } else {
    end.code = WEXITSTATUS(status);
  }
  return end;
}

}  // namespace karv
