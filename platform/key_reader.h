#ifndef KARV_PLATFORM_KEY_READER_H_
#define KARV_PLATFORM_KEY_READER_H_

#include "platform/key_decoder.h"

namespace karv {

/// Keys from stdin: bytes read one at a time, waiting as the decoder asks,
/// and decoded by it. A stdin left non-blocking by another program is
/// waited on, not taken for the end of input.

/// Reads the keys from fd from now on instead of stdin (the terminal, when
/// stdin carries no keys).
void SetKeyInput(int fd);

/// What a wait brought when the wake descriptor became readable first.
constexpr int kKeyInputWoken = -3;

/// One byte 0-255 from stdin; kKeyInputTimedOut when timeout_ms (>= 0)
/// passed first; kKeyInputEnded at the end of input or on a failure;
/// kKeyInputWoken when wake_fd (>= 0) became readable first (it is not read).
int ReadStdinByte(int timeout_ms, int wake_fd = -1);
/// The next key of stdin in the given mode (see StartKey); -1 at the end.
int ReadHostKey(KeyDecoder* decoder, KeyMode mode);
/// The next key of stdin in the given mode, or kKeyInputWoken when wake_fd
/// became readable while no key had begun (a key begun is read to its end).
int ReadHostKeyOrWake(KeyDecoder* decoder, int wake_fd, KeyMode mode = KeyMode::kKeyCode);

}  // namespace karv

#endif  // KARV_PLATFORM_KEY_READER_H_
