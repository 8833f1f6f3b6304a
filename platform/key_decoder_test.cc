/*
 * Checks the key decoder without a terminal by playing the reader's part: each case lists bytes
 * and timeouts, Decode feeds them through StartKey and FeedKey, and the resulting keys are
 * compared with the expected ones. Time is never really waited for; a timeout is just another
 * input value.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karv {
namespace {

constexpr int T = kKeyInputTimedOut;  // the wait the decoder asked for passed
constexpr int kEsc = 0x1B;

// One row of the table. The expected keys include the closing -1, because Decode records the end
// of input as well.
struct KeyCase {
  const char* name;
  bool terminal;
  KeyMode mode;
  std::vector<int> input;  ///< bytes and timeouts as the reader would feed them
  std::vector<int> keys;   ///< the keys read until the end of input
};

// Reads keys until the end of input (fed once the input runs out). A
// timeout is fed only where the decoder asked for a limited wait, and that
// wait is always the escape sequence's.
std::vector<int> Decode(const KeyCase& c) {
  // One decoder serves the whole case, so a byte left pending by one key reaches the next
  // StartKey.
  KeyDecoder d;
  d.terminal = c.terminal;
  size_t at = 0;
  std::vector<int> keys;
  // Bounds the number of keys, so a decoder that never reports the end fails the comparison
  // instead of looping forever.
  for (int guard = 0; guard < 100; ++guard) {
    KeyStep step = StartKey(&d, c.mode);
    while (!step.done) {
      // The end is fed as often as it is asked for: after an unfinished sequence the first one
      // closes the sequence and the second yields -1.
      const int in = at < c.input.size() ? c.input[at++] : kKeyInputEnded;
      if (in == T) {
        EXPECT_EQ(step.wait_ms, kEscapeSequenceWaitMs) << c.name << ": timeout at " << at - 1;
      }
      step = FeedKey(&d, in);
    }
    keys.push_back(step.key);
    if (step.key < 0) break;
  }
  EXPECT_EQ(at, c.input.size()) << c.name << ": input left unread";
  return keys;
}

// The tail holds values that are not bytes, such as timeouts. Text should stay below 0x80, since a
// signed char above that would turn into a negative input.
std::vector<int> Bytes(const std::string& s, std::vector<int> tail = {}) {
  std::vector<int> v(s.begin(), s.end());
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

TEST(KeyDecoder, TerminalBytesToKeys) {
  const KeyMode kCode = KeyMode::kKeyCode;
  const KeyMode kTyped = KeyMode::kTypedByte;
  // Only 15 of the 40 digits fit into seq. The final "A" is not stored but must still end the
  // sequence, or the "x" after it would be swallowed too.
  const std::string overlong = "\x1b[" + std::string(40, '1') + "A";
  const KeyCase cases[] = {
      {"plain bytes", true, kCode, Bytes("yN\r\x7f"), {'y', 'N', '\r', 0x7F, -1}},
      {"arrows", true, kCode, Bytes("\x1b[A\x1b[B\x1b[C\x1b[D"), {'8', '2', '6', '4', -1}},
      {"arrows, application mode", true, kCode, Bytes("\x1bOA\x1bOD"), {'8', '4', -1}},
      {"page down and up", true, kCode, Bytes("\x1b[6~\x1b[5~"), {'7', '9', -1}},
      {"F1 xterm", true, kCode, Bytes("\x1bOP"), {'H', -1}},
      {"F1 VT220", true, kCode, Bytes("\x1b[11~"), {'H', -1}},
      {"F1 Linux console", true, kCode, Bytes("\x1b[[A"), {'H', -1}},
      {"lone Esc after its timeout", true, kCode, Bytes("\x1b", {T, 'y'}), {kEsc, 'y', -1}},
      {"Esc at the end of input", true, kCode, Bytes("\x1b"), {kEsc, -1}},
      {"Esc followed at once by a letter", true, kCode, Bytes("\x1bq"), {kEsc, 'q', -1}},
      {"Esc followed at once by an arrow", true, kCode, Bytes("\x1b\x1b[A"), {kEsc, '8', -1}},
      {"unknown sequences are dropped", true, kCode, Bytes("\x1b[2~\x1bOQ\x1b[1;5Ay"), {'y', -1}},
      {"sequence cut short by the timeout", true, kCode, Bytes("\x1b[1", {T, 'A'}), {'A', -1}},
      {"Esc [ and then the timeout", true, kCode, Bytes("\x1b[", {T, 'B'}), {'B', -1}},
      {"overlong sequence is dropped whole", true, kCode, Bytes(overlong + "x"), {'x', -1}},
      {"line input drops cursor and function keys",
       true,
       kTyped,
       Bytes("a\x1b[Ab\x1bOPc\x1b[11~d\x1b[6~e\x1b[[A\r"),
       {'a', 'b', 'c', 'd', 'e', '\r', -1}},
      {"line input keeps a lone Esc", true, kTyped, Bytes("\x1b", {T, 'x'}), {kEsc, 'x', -1}},
      {"line input: Esc followed at once by a letter",
       true,
       kTyped,
       Bytes("\x1bz"),
       {kEsc, 'z', -1}},
      {"no terminal: every byte is a key", false, kCode, Bytes("\x1b[A"), {kEsc, '[', 'A', -1}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(Decode(c), c.keys) << c.name;
}

}  // namespace
}  // namespace karv
