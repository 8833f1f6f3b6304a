#include "pieceset/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace karv {
namespace {

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0, "", 0), 0u);
  std::vector<uint8_t> zeros(4096, 0);
  EXPECT_EQ(Crc32Update(0, zeros.data(), zeros.size()), Crc32UpdateTable(0, zeros.data(), zeros.size()));
}

// The folded path and the tables agree for every length and alignment that
// matters, fed whole and chunk by chunk.
TEST(Crc32, FastPathMatchesTheTables) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(70016);  // room for the longest length at every offset
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (size_t len : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u, 4096u, 61440u, 69999u}) {
    for (size_t off : {0u, 1u, 3u, 8u}) {
      ASSERT_EQ(Crc32Update(0, data.data() + off, len), Crc32UpdateTable(0, data.data() + off, len))
          << "len " << len << " off " << off;
    }
  }
  uint32_t whole = Crc32UpdateTable(0, data.data(), data.size());
  uint32_t fed = 0;
  size_t pos = 0;
  for (size_t step : {100u, 61440u, 7u, 1024u}) {
    fed = Crc32Update(fed, data.data() + pos, step);
    pos += step;
  }
  fed = Crc32Update(fed, data.data() + pos, data.size() - pos);
  EXPECT_EQ(fed, whole);
}

}  // namespace
}  // namespace karv
