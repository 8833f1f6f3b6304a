#include "platform/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_write.h"
#include "platform/platform.h"

namespace karv {

int64_t WriteAllToStandardOutput(const void* bytes, size_t n) {
  const int error = WriteAllToDescriptor(STDOUT_FILENO, bytes, n);
  if (error == 0) return static_cast<int64_t>(n);
  return error == EPIPE ? Platform::kStandardOutputClosed : -1;
}

void WriteAllToStandardError(const char* bytes, size_t n) {
  // A line that cannot go anywhere is let go: there is nowhere to say so.
  (void)WriteAllToDescriptor(STDERR_FILENO, bytes, n);
}

bool StandardOutputIsATerminal() { return isatty(STDOUT_FILENO) != 0; }

int OpenControllingTerminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

}  // namespace karv
