#include "pieceset/crc32.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KARV_CRC_CLMUL 1
#endif

namespace karv {
namespace {

// Slicing-by-8 tables, made at compile time.
struct Crc32Tables {
  uint32_t t[8][256];
};

constexpr Crc32Tables MakeCrc32Tables() {
  Crc32Tables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables.t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int s = 1; s < 8; ++s) {
      uint32_t prev = tables.t[s - 1][i];
      tables.t[s][i] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
    }
  }
  return tables;
}

constexpr Crc32Tables kCrc = MakeCrc32Tables();

// The running (inverted) register over bytes, by the tables.
uint32_t TableFold(uint32_t c, const uint8_t* p, size_t n) {
  while (n >= 8) {
    uint32_t lo = c ^ (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    c = kCrc.t[7][lo & 0xFF] ^ kCrc.t[6][(lo >> 8) & 0xFF] ^ kCrc.t[5][(lo >> 16) & 0xFF] ^
        kCrc.t[4][lo >> 24] ^ kCrc.t[3][p[4]] ^ kCrc.t[2][p[5]] ^ kCrc.t[1][p[6]] ^ kCrc.t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) c = (c >> 8) ^ kCrc.t[0][(c ^ *p++) & 0xFF];
  return c;
}

#ifdef KARV_CRC_CLMUL
// Folding with carry-less multiplication over the register (already
// inverted). The constants are the bit-reflected x^(d+32) and x^(d-32) mod P
// of each folding distance d (1024, 512 and 128 bits), then the 64-bit step
// and the Barrett reduction pair.
alignas(16) const uint64_t kFold512[] = {0x0154442bd4ULL, 0x01c6e41596ULL};
alignas(16) const uint64_t kFold128[] = {0x01751997d0ULL, 0x00ccaa009eULL};
alignas(16) const uint64_t kFold64[] = {0x0163cd6124ULL, 0x0000000000ULL};
alignas(16) const uint64_t kBarrett[] = {0x01db710641ULL, 0x01f7011641ULL};
alignas(32) const uint64_t kFold1024[] = {0x01e88ef372ULL, 0x014a7fe880ULL, 0x01e88ef372ULL,
                                          0x014a7fe880ULL};

// One lane x moved on by the distance whose constants are k, with the next
// bytes of that lane added.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldLane(__m128i x, __m128i k,
                                                                   __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

__attribute__((target("vpclmulqdq,avx2"))) inline __m256i FoldLane(__m256i y, __m256i k,
                                                                     const uint8_t* next) {
  return _mm256_xor_si256(
      _mm256_xor_si256(_mm256_clmulepi64_epi128(y, k, 0x11), _mm256_clmulepi64_epi128(y, k, 0x00)),
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next)));
}

// x moved 128 bits on, with the next 16 bytes added.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold128(__m128i x, __m128i next) {
  return FoldLane(x, _mm_load_si128(reinterpret_cast<const __m128i*>(kFold128)), next);
}

// The rest of the buffer 16 bytes at a time (len a multiple of 16), then the
// 128 bits of x down to the 32 of the register.
__attribute__((target("pclmul,sse4.1"))) uint32_t FinishFold(__m128i x1, const uint8_t* buf,
                                                               size_t len) {
  while (len >= 16) {
    x1 = Fold128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf)));
    buf += 16;
    len -= 16;
  }

  // 128 bits to 64.
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold128));
  __m128i x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
  __m128i x3 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_srli_si128(x1, 8);
  x1 = _mm_xor_si128(x1, x2);
  x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, x3);
  x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);

  // Barrett reduction to 32 bits.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  x2 = _mm_and_si128(x1, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
  x2 = _mm_and_si128(x2, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

// Four 16-byte lanes, 64 bytes a step; len a multiple of 16, at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t ClmulFold(uint32_t crc, const uint8_t* buf,
                                                               size_t len) {
  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold512));
  buf += 64;
  len -= 64;

  while (len >= 64) {
    x1 = FoldLane(x1, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00)));
    x2 = FoldLane(x2, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10)));
    x3 = FoldLane(x3, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20)));
    x4 = FoldLane(x4, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30)));
    buf += 64;
    len -= 64;
  }

  // Four lanes into one.
  x1 = Fold128(Fold128(Fold128(x1, x2), x3), x4);
  return FinishFold(x1, buf, len);
}

// Four 32-byte lanes, 128 bytes a step, where the CPU multiplies 256-bit
// registers; len a multiple of 16, at least 128.
__attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1"))) uint32_t WideClmulFold(
    uint32_t crc, const uint8_t* buf, size_t len) {
  __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + 0x00));
  __m256i y2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + 0x20));
  __m256i y3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + 0x40));
  __m256i y4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + 0x60));
  y1 = _mm256_xor_si256(y1, _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
  const __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(kFold1024));
  buf += 128;
  len -= 128;

  while (len >= 128) {
    y1 = FoldLane(y1, k, buf + 0x00);
    y2 = FoldLane(y2, k, buf + 0x20);
    y3 = FoldLane(y3, k, buf + 0x40);
    y4 = FoldLane(y4, k, buf + 0x60);
    buf += 128;
    len -= 128;
  }

  // Eight 16-byte lanes, in the order of the bytes they hold, into one.
  __m128i x = _mm256_castsi256_si128(y1);
  x = Fold128(x, _mm256_extracti128_si256(y1, 1));
  x = Fold128(x, _mm256_castsi256_si128(y2));
  x = Fold128(x, _mm256_extracti128_si256(y2, 1));
  x = Fold128(x, _mm256_castsi256_si128(y3));
  x = Fold128(x, _mm256_extracti128_si256(y3, 1));
  x = Fold128(x, _mm256_castsi256_si128(y4));
  x = Fold128(x, _mm256_extracti128_si256(y4, 1));
  return FinishFold(x, buf, len);
}

bool HaveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

bool HaveWideClmul() {
  static const bool have =
      HaveClmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
  return have;
}
#endif

}  // namespace

uint32_t Crc32UpdateTable(uint32_t crc, const void* data, size_t n) {
  return ~TableFold(~crc, static_cast<const uint8_t*>(data), n);
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t n) {
  return Crc32UpdateBy(Crc32Path::Fastest, crc, data, n);
}

uint32_t Crc32UpdateBy(Crc32Path path, uint32_t crc, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~crc;
#ifdef KARV_CRC_CLMUL
  const size_t bulk = n & ~static_cast<size_t>(15);
  if (path == Crc32Path::Fastest && bulk >= 256 && HaveWideClmul()) {
    c = WideClmulFold(c, p, bulk);
    p += bulk;
    n -= bulk;
  } else if (path != Crc32Path::Table && bulk >= 64 && HaveClmul()) {
    c = ClmulFold(c, p, bulk);
    p += bulk;
    n -= bulk;
  }
#else
  (void)path;
#endif
  return ~TableFold(c, p, n);
}

}  // namespace karv
