#include "platform/dos_columns.h"

#include "platform/char_bytes.h"
#include "platform/text_columns.h"

namespace karv {
namespace {

enum Scan : uint8_t { kText = 0, kEscape = 1, kCsi = 2 };

constexpr int kLastColumn = kDosColumnsWidth - 1;
constexpr int kParamMax = 9999;

int Clamp(int column) { return column < 0 ? 0 : column > kLastColumn ? kLastColumn : column; }

// A character of width columns is shown at the cursor: one that no longer
// fits the line goes to the start of the next.
void Advance(DosColumns* s, int width) {
  if (width <= 0) return;
  if (s->column + width > kDosColumnsWidth) s->column = 0;
  s->column += width;
}

void Tab(DosColumns* s, std::string* out) {
  if (s->column >= kDosColumnsWidth) s->column = 0;
  const int spaces = 8 - s->column % 8;
  out->append(static_cast<size_t>(spaces), ' ');
  s->column += spaces;
}

// A byte below 0x20 (ESC aside) as the console acts on it.
void Control(DosColumns* s, unsigned char b, std::string* out) {
  switch (b) {
    case '\t':
      Tab(s, out);
      return;
    case '\r':
    case '\n':
      s->column = 0;
      break;  // a line feed goes out as CR LF
    case '\b':
      if (s->column > 0) --s->column;
      break;
    default:
      break;
  }
  out->push_back(static_cast<char>(b));
}

int Param(const DosColumns& s, int i) { return s.params[i] == 0 ? 1 : s.params[i]; }

void CsiFinal(DosColumns* s, unsigned char final_byte) {
  if (s->csi_private) return;
  switch (final_byte) {
    case 'H':
    case 'f':
      s->column = Clamp(Param(*s, 1) - 1);
      break;
    case 'J':
      if (s->params[0] == 2) s->column = 0;  // the DOS console homes when it clears
      break;
    case 'G':
    case '`':
      s->column = Clamp(Param(*s, 0) - 1);
      break;
    case 'C':
    case 'a':
      s->column = Clamp(s->column + Param(*s, 0));
      break;
    case 'D':
      s->column = Clamp(s->column - Param(*s, 0));
      break;
    case 'E':
    case 'F':
      s->column = 0;
      break;
    default:
      break;  // colours, erasing, up and down: no column
  }
}

// DEL and the C1 controls (a raw byte 0x80 to 0x9F, or U+0080 to U+009F in
// UTF-8) act on a terminal as control codes: one from a host name or a
// header would change the window title or the colours. Each shows as "?".
constexpr char kControlShown = '?';

bool IsC1Byte(unsigned char b) { return b >= 0x80 && b <= 0x9F; }

// A whole UTF-8 character as the terminal is to get it.
void EmitUtf8(DosColumns* s, std::string* out) {
  const unsigned char lead = static_cast<unsigned char>(s->pending[0]);
  const unsigned char second = static_cast<unsigned char>(s->pending[1]);
  if (s->pending_len == 2 && lead == 0xC2 && IsC1Byte(second)) {
    out->push_back(kControlShown);
    Advance(s, 1);
    return;
  }
  out->append(s->pending, s->pending_len);
  Advance(s, TextColumns(std::string(s->pending, s->pending_len)));
}

// A byte that begins no character: shown as it is, a C1 one as "?".
void EmitLoneByte(DosColumns* s, unsigned char b, std::string* out) {
  if (IsC1Byte(b)) {
    out->push_back(kControlShown);
    Advance(s, 1);
    return;
  }
  out->push_back(static_cast<char>(b));
  Advance(s, s->shift_jis ? 1 : TextColumns(std::string(1, static_cast<char>(b))));
}

void ClearPending(DosColumns* s) {
  s->pending_len = 0;
  s->pending_need = 0;
  s->pending_utf8 = false;
}

void BeginPending(DosColumns* s, unsigned char b, uint8_t need, bool utf8) {
  s->pending[0] = static_cast<char>(b);
  s->pending_len = 1;
  s->pending_need = need;
  s->pending_utf8 = utf8;
}

// A Shift JIS byte at the start of a character: a first byte waits for its
// second; half-width kana and the bytes that start nothing go out.
void SjisStart(DosColumns* s, unsigned char b, std::string* out) {
  if (IsSjisLead(b)) {
    BeginPending(s, b, 2, false);
  } else {
    EmitLoneByte(s, b, out);
  }
}

// Under the C locale a UTF-8 character that proved none (a byte broke it
// off) is read again as the Shift JIS it then is; a lead byte left without
// its second byte stays pending.
void PendingAsShiftJis(DosColumns* s, std::string* out) {
  const std::string bytes(s->pending, s->pending_len);
  ClearPending(s);
  for (char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (s->pending_len > 0) {
      out->push_back(s->pending[0]);  // 0x80 to 0xBF are all Shift JIS second bytes
      out->push_back(ch);
      Advance(s, 2);
      ClearPending(s);
    } else {
      SjisStart(s, b, out);
    }
  }
}

// A character whose bytes broke off goes out as its bytes, counted as the
// terminal shows them; a Shift JIS first byte without its second is a lone
// byte.
void DropPending(DosColumns* s, std::string* out) {
  if (s->pending_len == 0) return;
  if (s->pending_utf8) {
    out->append(s->pending, s->pending_len);
    Advance(s, TextColumns(std::string(s->pending, s->pending_len)));
  } else {
    EmitLoneByte(s, static_cast<unsigned char>(s->pending[0]), out);
  }
  ClearPending(s);
}

// A byte of 0x80 and above: part of a character. Under the C locale the
// program's texts are Shift JIS, but host names pass unchanged and are UTF-8
// on today's systems, on a terminal that shows them as UTF-8: a well-formed
// UTF-8 character counts as UTF-8 first (the program's Shift JIS texts
// begin none of their characters with a UTF-8 lead byte).
void HighByte(DosColumns* s, unsigned char b, std::string* out) {
  const uint8_t need = Utf8Need(b);
  if (need != 0) {
    BeginPending(s, b, need, true);
  } else if (s->shift_jis) {
    SjisStart(s, b, out);
  } else {
    EmitLoneByte(s, b, out);
  }
}

// Whether b goes on the character begun; sends it out when it is whole.
bool ContinuePending(DosColumns* s, unsigned char b, std::string* out) {
  if (s->pending_utf8) {
    const unsigned char lead = static_cast<unsigned char>(s->pending[0]);
    const bool fits = s->shift_jis ? Utf8Fits(lead, s->pending_len, b) : (b & 0xC0) == 0x80;
    if (!fits) return false;
  } else if (!IsSjisTrail(b)) {
    return false;
  }
  s->pending[s->pending_len++] = static_cast<char>(b);
  if (s->pending_len < s->pending_need) return true;
  if (s->pending_utf8) {
    EmitUtf8(s, out);
  } else {
    out->append(s->pending, s->pending_len);
    Advance(s, 2);
  }
  ClearPending(s);
  return true;
}

void StartEscape(DosColumns* s) {
  s->scan = kEscape;
  s->csi_private = false;
  s->params[0] = s->params[1] = 0;
  s->param_index = 0;
}

void CsiByte(DosColumns* s, unsigned char b) {
  if (b >= '0' && b <= '9') {
    if (s->param_index < 2) {
      int& p = s->params[s->param_index];
      p = p * 10 + (b - '0');
      if (p > kParamMax) p = kParamMax;
    }
  } else if (b == ';') {
    ++s->param_index;
  } else if (b >= 0x3C && b <= 0x3F) {
    s->csi_private = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    CsiFinal(s, b);
    s->scan = kText;
  }  // intermediates (0x20 to 0x2F) and ":" carry no column
}

}  // namespace

DosColumns DosColumnsStart(bool shift_jis) {
  DosColumns s;
  s.shift_jis = shift_jis;
  return s;
}

void DosColumnsFeed(DosColumns* s, const char* bytes, size_t n, std::string* out) {
  out->reserve(out->size() + n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (s->pending_len > 0) {
      if (ContinuePending(s, b, out)) continue;
      if (s->shift_jis && s->pending_utf8) {
        PendingAsShiftJis(s, out);
        if (s->pending_len > 0 && ContinuePending(s, b, out)) continue;
      }
      DropPending(s, out);
    }
    if (b == 0x1B) {
      StartEscape(s);
      out->push_back(static_cast<char>(b));
      continue;
    }
    if (b < 0x20) {
      Control(s, b, out);  // acted on inside a sequence as well
      continue;
    }
    if (s->scan == kText && b == 0x7F) {
      out->push_back(kControlShown);
      Advance(s, 1);
      continue;
    }
    if (s->scan == kText && b >= 0x80) {
      HighByte(s, b, out);
      continue;
    }
    out->push_back(static_cast<char>(b));
    if (s->scan == kEscape) {
      if (b == '[') {
        s->scan = kCsi;
      } else if (b >= 0x30) {
        s->scan = kText;  // a two-byte sequence ("\eM"): no column
      }
      continue;
    }
    if (s->scan == kCsi) {
      CsiByte(s, b);
      continue;
    }
    Advance(s, 1);
  }
}

void DosColumnsEnd(DosColumns* s, std::string* out) { DropPending(s, out); }

}  // namespace karv
