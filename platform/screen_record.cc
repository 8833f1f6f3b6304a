/*
 * Rebuilds an 80x25 text screen from the raw bytes the console writes, so that it can be drawn
 * again later. Feed appends each write to pending_ and has Step consume one character, control or
 * escape sequence at a time, which changes the cells or the cursor. What is still incomplete stays
 * in pending_ for the next write. The newest record registers itself in g_living, where
 * RecordConsoleBytes finds it, and g_live must change along with that pointer.
 */
#include "platform/screen_record.h"

#include <signal.h>

#include <cstdio>

#include "platform/char_bytes.h"
#include "platform/platform.h"
#include "platform/text_columns.h"

namespace karv {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// The cap keeps a long run of digits from overflowing int: 9999 * 10 + 9 is 99999, cut back to
// 9999, still far past every screen edge.
constexpr int kParamMax = 9999;
// A character or sequence that the bytes so far only begin.
constexpr size_t kIncomplete = 0;

ScreenRecord* g_living = nullptr;
volatile sig_atomic_t g_live = 0;  // g_living != nullptr, for a signal handler
bool g_paused = false;

unsigned char At(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// Bytes of the character at i (a byte of 0x80 on), as the TAB filter counts
// it: well-formed UTF-8 first, then under the C locale a Shift JIS pair,
// else the byte alone; kIncomplete when the text ends inside it.
size_t HighCharBytes(const std::string& s, size_t i, bool shift_jis) {
  const unsigned char lead = At(s, i);
  const size_t need = Utf8Need(lead);
  if (need != 0) {
    size_t k = 1;
    while (k < need && i + k < s.size() && Utf8Fits(lead, k, At(s, i + k))) ++k;
    if (k == need) return need;
    // The bytes present all fit UTF-8, so the rest may come with the next write: E3 83 at the end
    // waits, while E3 followed by 41 stops at k = 1 and is tried as Shift JIS.
    if (i + k == s.size()) return kIncomplete;
  }
  if (shift_jis && IsSjisLead(lead)) {
    if (i + 1 == s.size()) return kIncomplete;
    return IsSjisTrail(At(s, i + 1)) ? 2 : 1;
  }
  return 1;
}

}  // namespace

ScreenRecord::ScreenRecord() : shift_jis_(!Plat().ConsoleIsUtf8()) {
  Clear();
  g_living = this;
  g_live = 1;
}

ScreenRecord::~ScreenRecord() {
  // A record built later may have taken this place, and its registration must outlast the older
  // one.
  if (g_living == this) {
    g_living = nullptr;
    g_live = 0;
  }
}

void ScreenRecord::Clear() {
  cells_.assign(kRows, std::vector<std::string>(kColumns, " "));
  row_ = col_ = 0;
}

void ScreenRecord::LineFeed() {
  col_ = 0;
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(kColumns, " ");
}

void ScreenRecord::Put(const std::string& ch, int width) {
  if (width == 0) {
    if (col_ > 0) cells_[row_][col_ - 1] += ch;
    return;
  }
  // The wrap waits for the next character: filling the last cell leaves col_ at 80, and only a
  // further character starts a new row. A wide character at col_ 79 moves down whole, since 79 + 2
  // passes 80.
  if (col_ + width > kColumns) LineFeed();
  std::vector<std::string>& line = cells_[row_];
  // Half a wide character overwritten leaves a blank in its other half.
  if (line[col_].empty() && col_ > 0) line[col_ - 1] = " ";
  if (col_ + width < kColumns && line[col_ + width].empty()) line[col_ + width] = " ";
  line[col_] = ch;
  if (width == 2) line[col_ + 1].clear();
  col_ += width;
}

size_t ScreenRecord::Escape(size_t i) {
  const std::string& s = pending_;
  if (i + 1 >= s.size()) return kIncomplete;
  if (s[i + 1] != '[') return 2;  // a two-byte sequence: nothing shown
  size_t j = i + 2;
  int params[2] = {0, 0};
  int index = 0;
  bool private_marker = false;
  for (; j < s.size(); ++j) {
    const unsigned char b = At(s, j);
    if (b >= '0' && b <= '9') {
      if (index < 2) {
        params[index] = params[index] * 10 + (b - '0');
        if (params[index] > kParamMax) params[index] = kParamMax;
      }
    } else if (b == ';') {
      ++index;
    } else if (b >= 0x3C && b <= 0x3F) {
      private_marker = true;
    } else if (b >= 0x40 && b <= 0x7E) {
      break;
    }
  }
  // No cell or cursor has changed yet, so the sequence can be parsed again from its ESC once more
  // bytes arrive.
  if (j >= s.size()) return kIncomplete;
  // A missing or zero parameter counts as 1 for positions and moves; J and K test params[0]
  // itself, because there 0 is a mode of its own.
  const int n = params[0] == 0 ? 1 : params[0];
  if (private_marker) return j - i + 1;
  switch (s[j]) {
    case 'H':
    case 'f':
      row_ = Clamp(n - 1, 0, kRows - 1);
      col_ = Clamp((params[1] == 0 ? 1 : params[1]) - 1, 0, kColumns - 1);
      break;
    case 'A':
      row_ = Clamp(row_ - n, 0, kRows - 1);
      break;
    case 'B':
      row_ = Clamp(row_ + n, 0, kRows - 1);
      break;
    case 'C':
      col_ = Clamp(col_ + n, 0, kColumns - 1);
      break;
    case 'D':
      col_ = Clamp(col_ - n, 0, kColumns - 1);
      break;
    case 'G':
      col_ = Clamp(n - 1, 0, kColumns - 1);
      break;
    case 'J':
      if (params[0] == 2) Clear();  // the DOS console homes when it clears
      break;
    case 'K':
      if (params[0] == 0) {
        for (int c = col_; c < kColumns; ++c) cells_[row_][c] = " ";
      }
      break;
    default:
      break;  // colours and the rest: nothing kept
  }
  return j - i + 1;
}

size_t ScreenRecord::Step(size_t i) {
  const std::string& s = pending_;
  const unsigned char b = At(s, i);
  if (b == 0x1B) return Escape(i);
  if (b < 0x20 || b == 0x7F) {
    switch (b) {
      case '\r':
        col_ = 0;
        break;
      case '\n':
        LineFeed();
        break;
      case '\b':
        if (col_ > 0) --col_;
        break;
      case '\t':
        if (col_ >= kColumns) LineFeed();
        // A TAB moves at least one column: from col_ 8 it fills up to 16, and from 72 it stops at
        // 80, leaving the wrap to the next character.
        do Put(" ", 1);
        while (col_ % 8 != 0);
        break;
      default:
        break;
    }
    return 1;
  }
  if (b < 0x80) {
    Put(std::string(1, static_cast<char>(b)), 1);
    return 1;
  }
  const size_t n = HighCharBytes(s, i, shift_jis_);
  if (n == kIncomplete) return kIncomplete;
  const std::string ch = s.substr(i, n);
  // A Shift JIS pair or a lone byte is no UTF-8: one column a byte.
  Put(ch, TextColumns(ch));
  return n;
}

void ScreenRecord::Feed(const char* bytes, size_t n) {
  pending_.append(bytes, n);
  size_t i = 0;
  while (i < pending_.size()) {
    const size_t used = Step(i);
    if (used == kIncomplete) break;
    i += used;
  }
  pending_.erase(0, i);
}

std::string ScreenRecord::Drawing() const {
  std::string out = "\x1b[0m\x1b[2J";
  char at[32];
  for (int r = 0; r < kRows; ++r) {
    std::string line;
    for (const std::string& cell : cells_[r]) line += cell;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) continue;
    std::snprintf(at, sizeof at, "\x1b[%d;1H", r + 1);
    out += at;
    out += line;
  }
  // After a full row col_ is 80, one past the last cell, so the cursor goes to the last column
  // instead.
  std::snprintf(at, sizeof at, "\x1b[%d;%dH", row_ + 1,
                (col_ < kColumns ? col_ : kColumns - 1) + 1);
  return out + at;
}

void RecordConsoleBytes(const char* bytes, size_t n) {
  if (g_living != nullptr && !g_paused) g_living->Feed(bytes, n);
}

const ScreenRecord* LivingScreenRecord() { return g_living; }

bool ScreenRecordLive() { return g_live != 0; }

// Bytes written during a pause are dropped, not queued, while an incomplete sequence already in
// pending_ stays there.
void PauseScreenRecord(bool paused) { g_paused = paused; }

}  // namespace karv
