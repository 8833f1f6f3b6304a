#include "platform/console.h"

#include <iconv.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/char_bytes.h"
#include "platform/full_screen.h"
#include "platform/platform.h"
#include "platform/reporter.h"
#include "platform/screen_record.h"
#include "platform/text_columns.h"

namespace karv {
namespace {

bool HasHighBytes(const char* s) {
  for (; *s; ++s) {
    if (static_cast<unsigned char>(*s) >= 0x80) return true;
  }
  return false;
}

// Formats and texts are short; a fixed area keeps the hot path free of
// allocation (the counter bar prints twice per chunk).
char g_converted[4096];
char g_formatted[8192];

// Returns text, or its UTF-8 form when the console wants UTF-8.
const char* ForConsole(const char* text) {
  if (!HasHighBytes(text) || !Plat().ConsoleIsUtf8()) return text;
  SjisToUtf8(text, std::strlen(text), g_converted, sizeof g_converted);
  return g_converted;
}

// Console output: to the chosen reporter, and to the screen record while one
// lives.
void Emit(const char* bytes, size_t n) {
  CurrentReporter().Write(bytes, n);
  RecordConsoleBytes(bytes, n);
}

// The key WaitKey gives at the end of input, or 0 to end the run there.
int g_end_of_input_key = 0;

void EndOfInput() {
  ConsolePrint("\nkarv: end of input while waiting for a key\n");
  ExitProgram(1);
}

}  // namespace

void SjisToUtf8(const char* in, size_t in_len, char* out, size_t out_size) {
  if (out_size == 0) return;
  // CP932 maps 0x8160 to the full-width tilde that the usage screen shows.
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "SHIFT_JIS");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::snprintf(out, out_size, "%.*s", static_cast<int>(in_len), in);
    return;
  }
  char* src = const_cast<char*>(in);
  size_t src_left = in_len;
  char* dst = out;
  size_t dst_left = out_size - 1;
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG || dst_left == 0) break;
    // An unconvertible byte is shown as it is rather than dropped.
    *dst++ = *src++;
    --src_left;
    --dst_left;
  }
  *dst = '\0';
  iconv_close(cd);
}

void ConsolePrint(const char* fmt, ...) {
  const char* f = ForConsole(fmt);
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(g_formatted, sizeof g_formatted, f, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof g_formatted) {
    Emit(g_formatted, static_cast<size_t>(n));
    return;
  }
  // Rare long line (long host paths): format it again into a heap block.
  char* big = static_cast<char*>(::operator new(static_cast<size_t>(n) + 1));
  va_start(ap, fmt);
  std::vsnprintf(big, static_cast<size_t>(n) + 1, f, ap);
  va_end(ap);
  Emit(big, static_cast<size_t>(n));
  ::operator delete(big);
}

void ConsoleText(const char* sjis_text) {
  const char* t = ForConsole(sjis_text);
  Emit(t, std::strlen(t));
}

void ConsoleRaw(const char* bytes, size_t n) { Emit(bytes, n); }

void ConsoleFlush() { Plat().FlushOut(); }

int PollKey() {
  Plat().FlushOut();
  for (;;) {
    int c = Plat().ReadKeyCode();
    if (c < 0) EndOfInput();
    if (c != 0) return c;
  }
}

int PollScreenKey() {
  Plat().FlushOut();
  for (;;) {
    int c = Plat().ReadScreenKeyCode();
    if (c < 0) EndOfInput();
    if (c != 0) return c;
  }
}

void AnswerEndOfInputWith(int key) { g_end_of_input_key = key; }

int WaitKey() {
  for (;;) {
    Plat().FlushOut();
    // Over a full screen a resize or a resume draws it again, then waits on.
    const int c = ScreenLayersLive() ? Plat().ReadScreenKeyCode() : Plat().ReadKeyCode();
    if (c < 0 && g_end_of_input_key != 0) return g_end_of_input_key;
    if (c < 0) EndOfInput();
    if (c != kScreenChanged) return c;
    RedrawScreenLayers();
  }
}

namespace {

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// Where a UTF-8 character that the line ends in (whole, or cut short when
// cut_ok) starts; -1 when the line does not end in one. Under the C locale
// a terminal still sends UTF-8 for the names typed into it.
int TrailingUtf8Start(const char* s, int n, bool cut_ok) {
  int from = n - 1;
  while (from > 0 && n - from < 4 && (Byte(s[from]) & 0xC0) == 0x80) --from;
  const int need = Utf8Need(Byte(s[from]));
  if (need == 0 || n - from > need) return -1;
  if (n - from < need && !cut_ok) return -1;
  return from;
}

// Where the last character of a typed line starts: UTF-8 on a UTF-8
// console; otherwise a whole UTF-8 character the line ends in, else
// Shift JIS (whose second bytes look like anything).
int LastCharStart(const char* s, int n, bool utf8) {
  if (utf8) {
    int from = n - 1;
    while (from > 0 && (Byte(s[from]) & 0xC0) == 0x80) --from;
    return (Byte(s[from]) & 0xC0) == 0xC0 ? from : n - 1;
  }
  const int typed = TrailingUtf8Start(s, n, false);
  if (typed >= 0) return typed;
  int i = 0, last = 0;
  while (i < n) {
    last = i;
    i += IsSjisLead(Byte(s[i])) && i + 1 < n ? 2 : 1;
  }
  return last;
}

// Whether the last character lacks bytes that the line had no room for.
bool LastCharCut(const char* s, int n, bool utf8) {
  if (n == 0) return false;
  if (!utf8) {
    const int typed = TrailingUtf8Start(s, n, true);
    if (typed >= 0) return n - typed < Utf8Need(Byte(s[typed]));
  }
  const int from = LastCharStart(s, n, utf8);
  const unsigned char lead = Byte(s[from]);
  if (!utf8) return IsSjisLead(lead) && n - from == 1;
  const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return n - from < need;
}

// The columns the last character takes on the terminal: a UTF-8 one as
// UTF-8 shows it, a Shift JIS one as many as its bytes.
int LastCharColumns(const char* s, int from, int n, bool utf8) {
  const std::string last(s + from, static_cast<size_t>(n - from));
  if (utf8 || (n - from > 1 && Utf8Need(Byte(s[from])) == n - from)) return TextColumns(last);
  return n - from;
}

}  // namespace

int ReadLine(char* out, int max_count) {
  int count = 0;
  bool full = false;
  const bool utf8 = Plat().ConsoleIsUtf8();
  if (max_count <= 0) return 0;
  // Over a full screen the line typed so far is part of what is drawn again.
  const bool over_screen = ScreenLayersLive();
  OverlayLayer typed([out, &count] { ConsoleRaw(out, static_cast<size_t>(count)); });
  for (;;) {
    Plat().FlushOut();
    int c = over_screen ? Plat().ReadScreenTypedByte() : Plat().ReadTypedByte();
    if (c == kScreenChanged) {
      RedrawScreenLayers();
      continue;
    }
    if (c < 0) {
      if (count > 0) break;  // a last line without its newline still counts
      EndOfInput();
    }
    if (c == 0x0D || c == 0x0A) break;
    if (c == 0x08 || c == 0x7F) {
      // Backspace takes the last whole character, and the columns it took
      // (a Shift JIS character takes as many columns as bytes).
      if (count == 0) continue;
      const int from = LastCharStart(out, count, utf8);
      const int columns = LastCharColumns(out, from, count, utf8);
      for (int i = 0; i < columns; ++i) ConsoleRaw("\b \b", 3);
      count = from;
      continue;
    }
    if (c < 0x20 && c != 0x09) continue;
    if (count >= max_count - 1) {  // full: DOS refuses further keys
      full = true;
      continue;
    }
    out[count++] = static_cast<char>(c);
    char ch = static_cast<char>(c);
    ConsoleRaw(&ch, 1);
  }
  // A character cut in two by the limit is no character of the line.
  if (full && LastCharCut(out, count, utf8)) count = LastCharStart(out, count, utf8);
  out[count] = '\0';
  return count;
}

}  // namespace karv
