/*
 * Checks Crc32Update against published sums and against a plain table CRC over random data. The
 * reference is first held to the same known values, then serves for lengths and start positions
 * that have no published sum. Feeding data in pieces must give the same sum as feeding it whole.
 */
#include "pieceset/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "pieceset/crc32_test_support.h"

namespace karv {
namespace {

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

TEST(Crc32, KnownValues) {
  struct Case {
    const char* text;
    uint32_t crc;
  } const cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.text);
    const size_t n = std::strlen(c.text);
    EXPECT_EQ(Crc32Update(0, p, n), c.crc) << '"' << c.text << '"';
    EXPECT_EQ(ReferenceCrc32(0, p, n), c.crc) << '"' << c.text << '"';
  }
}

// A length of 0 must hand back any running sum, even with a null pointer.
TEST(Crc32, NothingFedLeavesTheSumAsItWas) {
  for (uint32_t crc : {0x00000000u, 0xCBF43926u, 0xFFFFFFFFu, 0x12345678u}) {
    EXPECT_EQ(Crc32Update(crc, nullptr, 0), crc);
    EXPECT_EQ(Crc32Update(crc, "x", 0), crc);
  }
}

// Lengths around the library's 16-, 64- and 256-byte steps, the copy steps
// of the engines, and a few MiB; each at aligned and unaligned starts.
TEST(Crc32, MatchesTheReferenceOverLengthsAndStarts) {
  // The 4096 spare bytes leave room for the longest length, 3 MiB + 1, at the furthest start, 15.
  const std::vector<uint8_t> data = RandomBytes((3u << 20) + 4096, 7);
  const size_t lengths[] = {
      1,    2,    3,     7,     15,    16,    17,    31,       63,
      64,   65,   127,   128,   129,   255,   256,   257,      1023,
      1024, 1025, 32768, 61440, 61441, 65535, 99999, 3u << 20, (3u << 20) + 1};
  for (size_t len : lengths) {
    for (size_t off : {0u, 1u, 3u, 7u, 8u, 15u}) {
      ASSERT_EQ(Crc32Update(0, data.data() + off, len), ReferenceCrc32(0, data.data() + off, len))
          << "len " << len << " off " << off;
    }
  }
  // Over a non-zero starting sum too.
  EXPECT_EQ(Crc32Update(0xDEADBEEFu, data.data() + 5, 70001),
            ReferenceCrc32(0xDEADBEEFu, data.data() + 5, 70001));
}

TEST(Crc32, ChainedAtEveryCutGivesTheWhole) {
  const std::vector<uint8_t> data = RandomBytes(600, 11);
  const uint32_t whole = ReferenceCrc32(0, data.data(), data.size());
  ASSERT_EQ(Crc32Update(0, data.data(), data.size()), whole);
  // The bounds include both ends, so the first and last cuts feed an empty part.
  for (size_t cut = 0; cut <= data.size(); ++cut) {
    uint32_t crc = Crc32Update(0, data.data(), cut);
    crc = Crc32Update(crc, data.data() + cut, data.size() - cut);
    ASSERT_EQ(crc, whole) << "cut " << cut;
  }
  // In the engines' uneven steps over a few MiB.
  const std::vector<uint8_t> big = RandomBytes(5u << 20, 13);
  uint32_t fed = 0;
  size_t pos = 0;
  // The 0 must change neither sum nor position; the other steps keep the loop moving. The index
  // below is taken modulo 8, the number of steps here.
  const size_t steps[] = {61440, 1, 1024, 32768, 17 * 61440, 300, 0, 7};
  for (size_t i = 0; pos < big.size(); ++i) {
    // Trims the last step to the bytes that are left.
    const size_t take = std::min(steps[i % 8], big.size() - pos);
    fed = Crc32Update(fed, big.data() + pos, take);
    pos += take;
  }
  EXPECT_EQ(fed, ReferenceCrc32(0, big.data(), big.size()));
}

}  // namespace
}  // namespace karv
