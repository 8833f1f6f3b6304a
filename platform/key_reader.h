#ifndef KARV_PLATFORM_KEY_READER_H_
#define KARV_PLATFORM_KEY_READER_H_

#include "platform/key_decoder.h"

namespace karv {

/// Keys from stdin: bytes read one at a time, waiting as the decoder asks,
/// and decoded by it. A stdin left non-blocking by another program is
/// waited on, not taken for the end of input.

/// One byte 0-255 from stdin; kKeyInputTimedOut when timeout_ms (>= 0)
/// passed first; kKeyInputEnded at the end of input or on a failure.
int ReadStdinByte(int timeout_ms);
/// The next key of stdin in the given mode (see StartKey); -1 at the end.
int ReadHostKey(KeyDecoder* decoder, KeyMode mode);

}  // namespace karv

#endif  // KARV_PLATFORM_KEY_READER_H_
