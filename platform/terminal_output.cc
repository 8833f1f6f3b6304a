#include "platform/terminal_output.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/descriptor_write.h"
#include "platform/standard_output.h"

namespace karv {
namespace {

constexpr size_t kOutBufferBytes = 1 << 16;
// Progress output held longer than this is sent even without a key read.
constexpr long long kFlushIntervalMs = 100;

long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

TerminalOutput::TerminalOutput() { buf_.reserve(kOutBufferBytes); }

void TerminalOutput::RestartClock() { last_flush_ms_ = NowMs(); }

void TerminalOutput::SetIsTerminal(bool is_terminal, bool utf8) {
  is_terminal_ = is_terminal;
  columns_ = DosColumnsStart(!utf8);
}

void TerminalOutput::StartLineForOthers() {
  if (line_started_) Write("\n", 1);
  if (is_terminal_) Append(kEraseBelow, sizeof kEraseBelow - 1);
  Flush();
}

void TerminalOutput::Write(const char* bytes, size_t n) {
  if (n != 0) line_started_ = bytes[n - 1] != '\n';
  if (!is_terminal_) {
    Append(bytes, n);
    return;
  }
  shown_.clear();
  TerminalBytes(&columns_, bytes, n, &shown_);
  Append(shown_.data(), shown_.size());
}

void TerminalOutput::Finish() {
  if (is_terminal_) {
    shown_.clear();
    DosColumnsEnd(&columns_, &shown_);
    // Below the run's last line stand only lines it went back up over (the
    // second line of a media prompt, a counter bar): they go, so the shell
    // starts on a clean line. The line under the cursor is done with too.
    shown_ += kEraseBelow;
    Append(shown_.data(), shown_.size());
  }
  Flush();
}

void TerminalOutput::Append(const char* bytes, size_t n) {
  if (buf_.size() + n > kOutBufferBytes) Flush();
  if (n >= kOutBufferBytes) {
    buf_.insert(buf_.end(), bytes, bytes + n);
    Flush();
    return;
  }
  buf_.insert(buf_.end(), bytes, bytes + n);
  long long now = NowMs();
  if (now - last_flush_ms_ >= kFlushIntervalMs) Flush();
}

void TerminalOutput::Flush() {
  const int error = WriteAllToDescriptor(STDOUT_FILENO, buf_.data(), buf_.size());
  // A full or broken stdout loses the text, not the run; the end of the run
  // reports it.
  if (error != 0 && write_error_ == 0) write_error_ = error;
  buf_.clear();
  last_flush_ms_ = NowMs();
}

void TerminalBytes(DosColumns* columns, const char* bytes, size_t n, std::string* out) {
  // The DOS console homes the cursor when it clears the screen; a terminal
  // only clears. The screens are drawn for the former.
  static const char kClear[] = "\x1b[2J";
  const char* end = bytes + n;
  if (n >= 4 && std::memchr(bytes, 0x1b, n) != nullptr) {
    for (const char* at; (at = std::search(bytes, end, kClear, kClear + 4)) != end;) {
      DosColumnsFeed(columns, bytes, static_cast<size_t>(at - bytes) + 4, out);
      DosColumnsFeed(columns, "\x1b[H", 3, out);
      bytes = at + 4;
    }
  }
  DosColumnsFeed(columns, bytes, static_cast<size_t>(end - bytes), out);
}

int CheckedExitCode(int code, int write_error) {
  if (write_error == 0) return code;
  const std::string line =
      std::string("karv: cannot write standard output: ") + std::strerror(write_error) + "\n";
  WriteAllToStandardError(line.data(), line.size());
  return code == 0 ? 1 : code;
}

}  // namespace karv
