#ifndef KARV_PLATFORM_CHAR_BYTES_H_
#define KARV_PLATFORM_CHAR_BYTES_H_

namespace karv {

/// What a byte can be in the two encodings the console sees: the program's
/// Shift JIS and the UTF-8 of host names and of a UTF-8 terminal.

/// A Shift JIS first byte of a double-byte character.
inline bool IsSjisLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
/// A byte that may follow a Shift JIS first byte.
inline bool IsSjisTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

/// The bytes of the UTF-8 character that lead begins, or 0 for a byte that
/// begins none in well-formed UTF-8.
inline int Utf8Need(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// Whether b may stand at place `at` (1 on) of the UTF-8 character begun by
/// lead, in well-formed UTF-8 (no overlong forms, surrogates or code points
/// past U+10FFFF).
inline bool Utf8Fits(unsigned char lead, int at, unsigned char b) {
  if ((b & 0xC0) != 0x80) return false;
  if (at != 1) return true;
  if (lead == 0xE0) return b >= 0xA0;
  if (lead == 0xED) return b <= 0x9F;
  if (lead == 0xF0) return b >= 0x90;
  if (lead == 0xF4) return b <= 0x8F;
  return true;
}

}  // namespace karv

#endif  // KARV_PLATFORM_CHAR_BYTES_H_
