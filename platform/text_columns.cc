/*
 * Measures UTF-8 text in terminal columns and cuts it to fit. TextColumns and HeadWithinColumns
 * walk a string alike: DecodeAt takes one character, or one lone byte where none is valid, and
 * ColumnsOf gives its width. DecodeAt consumes at least one byte, so both walks end on broken
 * input too.
 */
#include "platform/text_columns.h"

#include <cstdint>

namespace karv {
namespace {

struct Char {
  uint32_t code;  ///< the code point, or the lone byte for an invalid one
  size_t bytes;
  bool valid;
};

Char DecodeAt(const std::string& s, size_t i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  uint32_t code = 0;
  // The smallest code this length may carry, which refuses overlong forms: C0 80 gives 0, below
  // 0x80.
  uint32_t least = 0;
  if (b < 0x80) return {b, 1, true};
  if ((b & 0xE0) == 0xC0) {
    n = 2, code = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, code = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, code = b & 0x07, least = 0x10000;
  } else {
    return {b, 1, false};
  }
  // A character cut off by the end counts byte by byte: a final E3 81 takes two columns.
  if (i + n > s.size()) return {b, 1, false};
  for (size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {b, 1, false};
    code = (code << 6) | (c & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {b, 1, false};
  return {code, n, true};
}

bool InRanges(uint32_t c, const uint32_t (*ranges)[2], size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (c >= ranges[i][0] && c <= ranges[i][1]) return true;
  }
  return false;
}

int ColumnsOf(const Char& ch) {
  static const uint32_t kZero[][2] = {
      {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
      {0x20D0, 0x20FF}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
  };
  static const uint32_t kWide[][2] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF}, {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
  };
  if (!ch.valid) return 1;
  // Must come before the wide table: the marks 0x3099 and 0x309A also lie in its range 0x3041 to
  // 0x33FF.
  if (InRanges(ch.code, kZero, sizeof kZero / sizeof kZero[0])) return 0;
  if (InRanges(ch.code, kWide, sizeof kWide / sizeof kWide[0])) return 2;
  return 1;
}

}  // namespace

int TextColumns(const std::string& text) {
  int columns = 0;
  for (size_t i = 0; i < text.size();) {
    Char ch = DecodeAt(text, i);
    columns += ColumnsOf(ch);
    i += ch.bytes;
  }
  return columns;
}

bool HasControlByte(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    // Without the cast, a signed char would turn bytes from 0x80 up negative and report them as
    // controls.
    if (static_cast<unsigned char>(*c) < 0x20) return true;
  }
  return false;
}

size_t HeadWithinColumns(const std::string& name, int max_columns, size_t max_bytes) {
  int columns = 0;
  size_t i = 0;
  while (i < name.size()) {
    Char ch = DecodeAt(name, i);
    // A combining mark still joins a head whose columns are full, as long as its bytes fit.
    if (columns + ColumnsOf(ch) > max_columns || i + ch.bytes > max_bytes) break;
    columns += ColumnsOf(ch);
    i += ch.bytes;
  }
  return i;
}

}  // namespace karv
