#include "platform/key_decoder.h"

#include <cstring>

namespace karv {
namespace {

constexpr int kEsc = 0x1B;

KeyStep Key(KeyDecoder* d, int key) {
  d->phase = KeyDecoder::Phase::kFirstByte;
  return {true, key, 0};
}

KeyStep Wait(int wait_ms) { return {false, 0, wait_ms}; }

bool EndsSequence(int ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '~';
}

// The program's code for a whole sequence, or -1 for none.
int CodeOf(const char* seq) {
  // Cursor keys as the ten-key codes, pages as 7/9, F1 as help.
  if (std::strcmp(seq, "A") == 0) return '8';
  if (std::strcmp(seq, "B") == 0) return '2';
  if (std::strcmp(seq, "C") == 0) return '6';
  if (std::strcmp(seq, "D") == 0) return '4';
  if (std::strcmp(seq, "6~") == 0) return '7';
  if (std::strcmp(seq, "5~") == 0) return '9';
  // F1: xterm, VT220 and the Linux console.
  if (std::strcmp(seq, "P") == 0 || std::strcmp(seq, "11~") == 0 || std::strcmp(seq, "[A") == 0) {
    return 'H';
  }
  return -1;
}

KeyStep EndSequence(KeyDecoder* d) {
  d->seq[d->seq_len] = '\0';
  if (d->mode == KeyMode::kKeyCode) {
    const int code = CodeOf(d->seq);
    if (code >= 0) return Key(d, code);
  }
  // Any other sequence is not a key of the program: read on.
  d->phase = KeyDecoder::Phase::kFirstByte;
  return Wait(-1);
}

}  // namespace

KeyStep StartKey(KeyDecoder* d, KeyMode mode) {
  d->mode = mode;
  d->phase = KeyDecoder::Phase::kFirstByte;
  const int pending = d->pending;
  d->pending = -1;
  if (pending >= 0) return FeedKey(d, pending);
  return Wait(-1);
}

KeyStep FeedKey(KeyDecoder* d, int input) {
  switch (d->phase) {
    case KeyDecoder::Phase::kFirstByte:
      if (input < 0) return Key(d, -1);
      if (!d->terminal || input != kEsc) return Key(d, input);
      // An escape sequence arrives at once; a lone Esc is followed by nothing.
      d->phase = KeyDecoder::Phase::kAfterEsc;
      return Wait(kEscapeSequenceWaitMs);
    case KeyDecoder::Phase::kAfterEsc:
      if (input < 0) return Key(d, kEsc);
      if (input != '[' && input != 'O') {
        // Esc and then a key typed (or pasted) at once: both are keys.
        d->pending = input;
        return Key(d, kEsc);
      }
      d->phase = KeyDecoder::Phase::kInSequence;
      d->seq_len = 0;
      return Wait(kEscapeSequenceWaitMs);
    case KeyDecoder::Phase::kInSequence:
      if (input < 0) return EndSequence(d);
      if (d->seq_len < sizeof d->seq - 1) d->seq[d->seq_len++] = static_cast<char>(input);
      if (EndsSequence(input)) return EndSequence(d);
      return Wait(kEscapeSequenceWaitMs);
  }
  return Key(d, -1);
}

}  // namespace karv
