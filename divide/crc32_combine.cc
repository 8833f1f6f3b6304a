#include "divide/crc32_combine.h"

namespace karv {
namespace {

// A 32 × 32 matrix over GF(2), a column per bit, times a vector.
uint32_t Times(const uint32_t* matrix, uint32_t vector) {
  uint32_t sum = 0;
  for (; vector != 0; vector >>= 1, ++matrix) {
    if ((vector & 1) != 0) sum ^= *matrix;
  }
  return sum;
}

void Square(uint32_t* square, const uint32_t* matrix) {
  for (int n = 0; n < 32; ++n) square[n] = Times(matrix, matrix[n]);
}

}  // namespace

uint32_t Crc32Combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
  if (length_b == 0) return crc_a;
  // The operator of one zero bit, then squared to two and four bits: each
  // further square doubles it, applied to crc_a for each set bit of the
  // length in bytes (the register runs on over B's length in zeros).
  uint32_t odd[32];
  uint32_t even[32];
  odd[0] = 0xEDB88320u;
  uint32_t row = 1;
  for (int n = 1; n < 32; ++n, row <<= 1) odd[n] = row;
  Square(even, odd);
  Square(odd, even);
  do {
    Square(even, odd);
    if ((length_b & 1) != 0) crc_a = Times(even, crc_a);
    length_b >>= 1;
    if (length_b == 0) break;
    Square(odd, even);
    if ((length_b & 1) != 0) crc_a = Times(odd, crc_a);
    length_b >>= 1;
  } while (length_b != 0);
  return crc_a ^ crc_b;
}

}  // namespace karv
