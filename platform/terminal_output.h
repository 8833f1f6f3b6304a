#ifndef KARV_PLATFORM_TERMINAL_OUTPUT_H_
#define KARV_PLATFORM_TERMINAL_OUTPUT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos_columns.h"

namespace karv {

/// The host's console output: bytes collected in one 64 KiB buffer and
/// written to stdout when it fills, when output has been held for 100 ms,
/// or on Flush. Write gets the bytes as the terminal is to see them (texts
/// already converted for its character set). On a terminal they go out as
/// the DOS console would show them (TerminalBytes); to a pipe or a file
/// byte for byte. A write that fails (a full disk, a closed pipe) loses the
/// text, never the run; the first failure is kept for the end of the run.
/// Clears from the cursor to the end of the screen: what a run leaves below
/// its last line on a terminal.
constexpr char kEraseBelow[] = "\x1b[J";

class TerminalOutput {
 public:
  TerminalOutput();

  /// Whether stdout is a terminal and whether its text is UTF-8 (else the
  /// program's Shift JIS); set once the process is set up.
  void SetIsTerminal(bool is_terminal, bool utf8 = false);
  /// Starts the 100 ms clock of held output afresh.
  void RestartClock();
  /// Takes bytes for the terminal.
  void Write(const char* bytes, size_t n);
  /// Sends everything held to stdout now.
  void Flush();
  /// At the end: sends the bytes of a last character the terminal filter
  /// still holds (it waits for a character's bytes to be whole) and, on a
  /// terminal, kEraseBelow, then flushes.
  void Finish();
  /// Whether something stands on the cursor's line: bytes were written
  /// since the last line feed.
  bool LineStarted() const { return line_started_; }
  /// Before another program's output onto the same screen: a line feed when
  /// something stands on the cursor's line (LineStarted) and, on a terminal,
  /// what stands below cleared (kEraseBelow: a prompt's lines gone back up
  /// over), then flushed.
  void StartLineForOthers();
  /// The errno of the first write to stdout that failed, or 0.
  int WriteError() const { return write_error_; }

 private:
  /// Buffers bytes as they are, flushing when full or due.
  void Append(const char* bytes, size_t n);

  std::vector<char> buf_;
  long long last_flush_ms_ = 0;
  bool is_terminal_ = false;
  bool line_started_ = false;
  int write_error_ = 0;
  DosColumns columns_;  ///< the one cursor column of the process's terminal
  std::string shown_;   ///< Write's bytes as the terminal gets them
};

/// The console's bytes as a terminal must get them to show what the DOS
/// console showed: "\e[2J" followed by "\e[H" (the DOS console homes the
/// cursor when it clears), and each TAB as the spaces up to the next
/// multiple of eight columns (dos_columns.h). columns carries the cursor
/// column from one call to the next; the bytes are appended to out.
void TerminalBytes(DosColumns* columns, const char* bytes, size_t n, std::string* out);

/// The exit code of a run that ends with code, its stdout having failed
/// with write_error (0: never): code, or 1 in place of 0 after a failure,
/// with one line naming the failure written to stderr.
int CheckedExitCode(int code, int write_error);

}  // namespace karv

#endif  // KARV_PLATFORM_TERMINAL_OUTPUT_H_
