#ifndef KARV_PLATFORM_REPORTER_H_
#define KARV_PLATFORM_REPORTER_H_

#include <cstddef>

namespace karv {

/// Where the console's text goes. ConsolePrint, ConsoleText and ConsoleRaw
/// (console.h) write through the chosen reporter: the terminal on standard
/// output unless the entry chooses standard error, for a run whose standard
/// output carries data. The entry chooses before the first text.
class Reporter {
 public:
  virtual ~Reporter() = default;
  /// Writes bytes as given (already converted for the console).
  virtual void Write(const char* bytes, size_t n) = 0;
};

/// Standard output, buffered by the platform (the default).
Reporter& TerminalReporter();
/// Standard error, written at once after the buffered output.
Reporter& ErrorReporter();

/// Chooses the reporter of the process's console text.
void SetReporter(Reporter& reporter);
/// The chosen reporter.
Reporter& CurrentReporter();

}  // namespace karv

#endif  // KARV_PLATFORM_REPORTER_H_
