#ifndef KARV_PLATFORM_KEY_DECODER_H_
#define KARV_PLATFORM_KEY_DECODER_H_

#include <cstddef>

namespace karv {

/// Turns the bytes a terminal sends into the program's key codes, with no
/// input of its own: the reader asks StartKey what to do, waits as long as
/// the answer says, and feeds what the wait brought (a byte 0-255,
/// kKeyInputTimedOut or kKeyInputEnded) to FeedKey until a key is done.
/// On a terminal an Esc begins a sequence only when "[" or "O" follows at
/// once (within kEscapeSequenceWaitMs); a sequence runs to its first letter
/// or "~". Key codes map Up/Down/Left/Right onto 8/2/4/6, Page Down/Up onto
/// 7/9 and F1 (xterm, VT220, Linux console) onto H, and drop any other
/// sequence; typed bytes drop every sequence. Without a terminal each byte
/// is one key.

/// What a wait brought besides a byte.
constexpr int kKeyInputEnded = -1;
constexpr int kKeyInputTimedOut = -2;
/// How long the bytes after an Esc may take to count as one sequence.
constexpr int kEscapeSequenceWaitMs = 50;

enum class KeyMode {
  kKeyCode,    ///< host keys mapped onto the program's codes
  kTypedByte,  ///< bytes typed into a line: cursor and function keys dropped
};

/// The decoder's state between bytes and between keys (a byte read after an
/// Esc that began no sequence is the next key's first byte).
struct KeyDecoder {
  bool terminal = false;  ///< the bytes come from a terminal
  KeyMode mode = KeyMode::kKeyCode;
  enum class Phase { kFirstByte, kAfterEsc, kInSequence } phase = Phase::kFirstByte;
  char seq[16] = {};  ///< the sequence after "Esc [" or "Esc O", cut to 15 bytes
  size_t seq_len = 0;
  int pending = -1;  ///< the next key's first byte, already read
};

/// The decoder's answer: a key (or the end of input), or a wait.
struct KeyStep {
  bool done;    ///< true: key is decided
  int key;      ///< when done: code 0-255, or -1 at the end of input
  int wait_ms;  ///< when not done: how long to wait for the next byte, -1 without limit
};

/// Begins one key in the given mode.
KeyStep StartKey(KeyDecoder* decoder, KeyMode mode);
/// Feeds what the wait brought: a byte, kKeyInputTimedOut or kKeyInputEnded.
KeyStep FeedKey(KeyDecoder* decoder, int input);

}  // namespace karv

#endif  // KARV_PLATFORM_KEY_DECODER_H_
