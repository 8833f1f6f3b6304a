#include "platform/host_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host_errors.h"
#include "platform/process_setup.h"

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
// it could not start goes back as its errno on report_fd.
[[noreturn]] void StartShell(const char* command, char* const* envp, int report_fd) {
  int error = 0;
  // A group of its own, so that a signal ending the run reaches all of the
  // command (the shell and what it started) and nothing else.
  setpgid(0, 0);
  const int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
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

CommandEnd NotStarted(int host_errno) {
  CommandEnd end;
  end.how = CommandEnd::How::kNotStarted;
  end.code = DosErrorOf(host_errno);
  return end;
}

}  // namespace

CommandEnd HostRunCommand(const char* command, const char* const* vars, size_t count) {
  std::vector<std::string> env = EnvironmentWith(vars, count);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return NotStarted(errno);
  // No handler of the process may run in the child before its exec.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  const pid_t pid = fork();
  if (pid == 0) StartShell(command, envp.data(), report[1]);
  const int fork_errno = errno;
  if (pid > 0) {
    setpgid(pid, pid);  // either side may be first
    SetCommandGroup(pid);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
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
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  SetCommandGroup(0);
  if (got == static_cast<ssize_t>(sizeof child_errno)) return NotStarted(child_errno);
  CommandEnd end;
  if (waited < 0) return NotStarted(errno);
  if (WIFSIGNALED(status)) {
    end.how = CommandEnd::How::kKilled;
    end.code = WTERMSIG(status);
  } else {
    end.code = WEXITSTATUS(status);
  }
  return end;
}

}  // namespace karv
