#ifndef KARV_PLATFORM_SJIS_TEXT_H_
#define KARV_PLATFORM_SJIS_TEXT_H_

#include <cstddef>

namespace karv {

/// Shift JIS for one character of a host (UTF-8) name, for the names DOS
/// reads. utf8 holds the n bytes of one well-formed UTF-8 character of two
/// bytes or more. Stores its Shift JIS form in out and returns its length:
/// 2 for a double-byte character (a first byte and a byte that may follow
/// it), 1 for a half-width katakana byte (0xA1-0xDF). Returns 0 when Shift
/// JIS has no such character, and also when its form would be a single
/// ASCII byte (the yen sign is 0x5C, a folder separator to DOS).
size_t Utf8CharToSjis(const char* utf8, size_t n, unsigned char out[2]);

/// The bytes of the Shift JIS character at p, which holds at least one byte
/// before a NUL: 2 for a first byte followed by a byte that may follow it,
/// else 1. Whoever cuts or upper-cases a DOS name walks it by this.
size_t SjisCharBytes(const char* p);

}  // namespace karv

#endif  // KARV_PLATFORM_SJIS_TEXT_H_
