#ifndef KARV_PLATFORM_STANDARD_OUTPUT_H_
#define KARV_PLATFORM_STANDARD_OUTPUT_H_

#include <cstddef>
#include <cstdint>

namespace karv {

/// The host's standard output as a run's data, and the terminal its keys
/// then come from.

/// Writes all n bytes to descriptor 1 (a write cut short by a signal goes
/// on): n, -1 on a failure, or Platform::kStandardOutputClosed when its
/// reader is gone (EPIPE; SIGPIPE is ignored, process_setup.h).
int64_t WriteAllToStandardOutput(const void* bytes, size_t n);

/// Writes all n bytes to standard error, going on after an interrupted
/// write; gives up silently where nothing takes them (nowhere left to say it).
void WriteAllToStandardError(const char* bytes, size_t n);
/// Whether descriptor 1 is a terminal.
bool StandardOutputIsATerminal();
/// The process's controlling terminal opened for its keys (/dev/tty, kept
/// from any child), or -1 when there is none (a run without a terminal).
int OpenControllingTerminal();

}  // namespace karv

#endif  // KARV_PLATFORM_STANDARD_OUTPUT_H_
