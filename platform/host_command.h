#ifndef KARV_PLATFORM_HOST_COMMAND_H_
#define KARV_PLATFORM_HOST_COMMAND_H_

#include <cstddef>

#include "platform/platform.h"

namespace karv {

/// Called once before the first bytes a command writes, when it writes any.
struct CommandOutputHook {
  void (*call)(void* context) = nullptr;
  void* context = nullptr;
};

/// Runs `/bin/sh -c command` in a child process and waits for it: standard
/// input from /dev/null, standard output onto the process's standard error
/// (with a first_output hook: its standard output and error both through a
/// pipe onto the process's standard error, the hook called before the first
/// bytes, the wait ending with the shell, not with the pipe),
/// signals at their defaults and none blocked (the process ignores SIGPIPE
/// and SIGXFSZ for itself), the environment the process's with each
/// "NAME=VALUE" of vars set and each bare "NAME" removed. A shell that
/// cannot be started (no /bin/sh, no process to be had) is kNotStarted with
/// the DOS error of why. The caller sees to the terminal's mode. The command
/// runs in a process group of its own, which an early end of the run ends
/// first (SetCommandGroup).
CommandEnd HostRunCommand(const char* command, const char* const* vars, size_t count,
                          const CommandOutputHook& first_output = CommandOutputHook());

}  // namespace karv

#endif  // KARV_PLATFORM_HOST_COMMAND_H_
