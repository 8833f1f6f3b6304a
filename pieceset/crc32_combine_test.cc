// Joined CRCs are the CRC of the bytes joined, for any cut, empty parts and
// lengths past 32 bits' worth of bits included.

#include "pieceset/crc32_combine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pieceset/crc32.h"

namespace karv {
namespace {

TEST(Crc32Combine, JoinedPartsGiveTheWholeCrc) {
  std::string bytes(70000, '\0');
  uint32_t x = 7;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  const uint32_t whole = Crc32Update(0, bytes.data(), bytes.size());
  for (size_t cut : std::vector<size_t>{0, 1, 2, 3, 7, 8, 1000, 4096, 65535, 69999, 70000}) {
    const uint32_t a = Crc32Update(0, bytes.data(), cut);
    const uint32_t b = Crc32Update(0, bytes.data() + cut, bytes.size() - cut);
    EXPECT_EQ(Crc32Combine(a, b, bytes.size() - cut), whole) << "cut at " << cut;
    const Crc32Zeros zeros = Crc32ZerosOperator(bytes.size() - cut);
    EXPECT_EQ(Crc32CombineWith(zeros, a, b), whole) << "cut at " << cut;
  }
  EXPECT_EQ(Crc32Combine(0x12345678u, 0, 0), 0x12345678u);
}

TEST(Crc32Combine, ALengthPast32BitsAsSummedDirectly) {
  // "123456789" and 5 GiB of zeros after it, summed on and joined at once.
  const std::vector<uint8_t> zeros(1u << 20, 0);
  const uint64_t length = uint64_t{5} << 30;
  uint32_t direct = Crc32Update(0, "123456789", 9);
  uint32_t zeros_crc = 0;
  for (uint64_t at = 0; at < length; at += zeros.size()) {
    direct = Crc32Update(direct, zeros.data(), zeros.size());
    zeros_crc = Crc32Update(zeros_crc, zeros.data(), zeros.size());
  }
  EXPECT_EQ(Crc32Combine(Crc32Update(0, "123456789", 9), zeros_crc, length), direct);
  EXPECT_EQ(Crc32CombineWith(Crc32ZerosOperator(length), Crc32Update(0, "123456789", 9), zeros_crc),
            direct);
}

// One operator joins every stripe of its length in turn, as each stripe's
// own combine would.
TEST(Crc32Combine, OneOperatorJoinsEveryStripeOfItsLength) {
  std::string bytes(5 * 12288 + 100, '\0');
  uint32_t x = 11;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  const size_t stripe = 12288;
  const Crc32Zeros zeros = Crc32ZerosOperator(stripe);
  uint32_t joined = 0;
  for (size_t at = 0; at < bytes.size(); at += stripe) {
    const size_t n = bytes.size() - at < stripe ? bytes.size() - at : stripe;
    const uint32_t part = Crc32Update(0, bytes.data() + at, n);
    joined = n == stripe ? Crc32CombineWith(zeros, joined, part) : Crc32Combine(joined, part, n);
  }
  EXPECT_EQ(joined, Crc32Update(0, bytes.data(), bytes.size()));
  EXPECT_EQ(Crc32CombineWith(Crc32ZerosOperator(0), 0x12345678u, 0), 0x12345678u);
}

}  // namespace
}  // namespace karv
