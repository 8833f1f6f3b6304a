#ifndef KARV_PLATFORM_TERMINAL_OUTPUT_H_
#define KARV_PLATFORM_TERMINAL_OUTPUT_H_

#include <cstddef>
#include <vector>

namespace karv {

/// The host's console output: bytes collected in one 64 KiB buffer and
/// written to stdout when it fills, when output has been held for 100 ms,
/// or on Flush. Write gets the bytes as the terminal is to see them (texts
/// already converted for its character set); on a terminal a clear screen
/// also homes the cursor, as the DOS console does. A write that fails on a
/// closed stdout loses the text, never the run.
class TerminalOutput {
 public:
  TerminalOutput();

  /// Whether stdout is a terminal (set once the process is set up).
  void SetIsTerminal(bool is_terminal) { is_terminal_ = is_terminal; }
  /// Starts the 100 ms clock of held output afresh.
  void RestartClock();
  /// Takes bytes for the terminal.
  void Write(const char* bytes, size_t n);
  /// Sends everything held to stdout now.
  void Flush();

 private:
  /// Buffers bytes as they are, flushing when full or due.
  void Append(const char* bytes, size_t n);

  std::vector<char> buf_;
  long long last_flush_ms_ = 0;
  bool is_terminal_ = false;
};

}  // namespace karv

#endif  // KARV_PLATFORM_TERMINAL_OUTPUT_H_
