#include "platform/sjis_text.h"

#include <iconv.h>

#include "platform/char_bytes.h"

namespace karv {

size_t Utf8CharToSjis(const char* utf8, size_t n, unsigned char out[2]) {
  if (n < 2) return 0;
  // CP932 as the console's conversion reads it, so a name shows as it is stored.
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("SHIFT_JIS", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char got[8];
  char* src = const_cast<char*>(utf8);
  size_t src_left = n;
  char* dst = got;
  size_t dst_left = sizeof got;
  const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  // A stateless encoding needs no reset; close before judging the result.
  iconv_close(cd);
  // A count above 0 is a character iconv only approximated.
  if (r != 0 || src_left != 0) return 0;
  const size_t length = sizeof got - dst_left;
  const unsigned char b0 = static_cast<unsigned char>(got[0]);
  if (length == 1 && b0 >= 0xA1 && b0 <= 0xDF) {
    out[0] = b0;
    return 1;
  }
  const unsigned char b1 = static_cast<unsigned char>(got[1]);
  if (length == 2 && IsSjisLead(b0) && IsSjisTrail(b1)) {
    out[0] = b0;
    out[1] = b1;
    return 2;
  }
  return 0;
}

size_t SjisCharBytes(const char* p) {
  const unsigned char lead = static_cast<unsigned char>(p[0]);
  return IsSjisLead(lead) && IsSjisTrail(static_cast<unsigned char>(p[1])) ? 2 : 1;
}

}  // namespace karv
