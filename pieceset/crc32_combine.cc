#include "pieceset/crc32_combine.h"

#include "pieceset/crc32.h"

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

// product = matrix × product.
void Apply(const uint32_t* matrix, uint32_t* product) {
  for (int n = 0; n < 32; ++n) product[n] = Times(matrix, product[n]);
}

}  // namespace

Crc32Zeros Crc32ZerosOperator(uint64_t length) {
  Crc32Zeros zeros;
  for (int n = 0; n < 32; ++n) zeros.columns[n] = uint32_t{1} << n;
  if (length == 0) return zeros;
  // The operator of one zero bit, then squared to two and four bits: each
  // further square doubles it, taken into the product for each set bit of
  // the length in bytes (all are powers of one matrix, so the order is free).
  uint32_t odd[32];
  uint32_t even[32];
  odd[0] = kCrc32Polynomial;
  uint32_t row = 1;
  for (int n = 1; n < 32; ++n, row <<= 1) odd[n] = row;
  Square(even, odd);
  Square(odd, even);
  do {
    Square(even, odd);
    if ((length & 1) != 0) Apply(even, zeros.columns);
    length >>= 1;
    if (length == 0) break;
    Square(odd, even);
    if ((length & 1) != 0) Apply(odd, zeros.columns);
    length >>= 1;
  } while (length != 0);
  return zeros;
}

uint32_t Crc32CombineWith(const Crc32Zeros& zeros_b, uint32_t crc_a, uint32_t crc_b) {
  // The register runs on from crc_a over B's length in zeros.
  return Times(zeros_b.columns, crc_a) ^ crc_b;
}

uint32_t Crc32Combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
  if (length_b == 0) return crc_a;
  return Crc32CombineWith(Crc32ZerosOperator(length_b), crc_a, crc_b);
}

}  // namespace karv
