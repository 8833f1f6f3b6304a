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

// Every folded path and the tables agree for every length and alignment
// that matters (around the 16-, 64-, 128- and 256-byte steps), fed whole and
// chunk by chunk.
TEST(Crc32, FastPathsMatchTheTables) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(70016);  // room for the longest length at every offset
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  const size_t lengths[] = {0,   1,   15,  16,  63,   64,   65,   79,    80,    127,  128, 129,
                            143, 255, 256, 257, 271, 383, 384, 400, 511, 512, 1000, 1040,
                            4096, 32768, 61440, 69999};
  for (Crc32Path path : {Crc32Path::Fastest, Crc32Path::Narrow, Crc32Path::Table}) {
    for (size_t len : lengths) {
      for (size_t off : {0u, 1u, 3u, 8u}) {
        ASSERT_EQ(Crc32UpdateBy(path, 0, data.data() + off, len),
                  Crc32UpdateTable(0, data.data() + off, len))
            << "path " << static_cast<int>(path) << " len " << len << " off " << off;
      }
    }
    uint32_t whole = Crc32UpdateTable(0, data.data(), data.size());
    uint32_t fed = 0;
    size_t pos = 0;
    for (size_t step : {100u, 61440u, 7u, 1024u, 300u}) {
      fed = Crc32UpdateBy(path, fed, data.data() + pos, step);
      pos += step;
    }
    fed = Crc32UpdateBy(path, fed, data.data() + pos, data.size() - pos);
    EXPECT_EQ(fed, whole) << "path " << static_cast<int>(path);
  }
  EXPECT_EQ(Crc32Update(0, data.data(), data.size()), Crc32UpdateTable(0, data.data(), data.size()));
}

}  // namespace
}  // namespace karv
